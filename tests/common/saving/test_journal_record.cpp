// A journal's record reads back whatever its file is named, and its pieces
// tell a tear of its own save from any later version of the file.
#include "saving/FileVersion.h"
#include "saving/JournalRecord.h"

#include "JournalFixture.h"

#include <QByteArray>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <string>

namespace {

// Content of the given length whose every piece differs from every other
// content's: a letter of its own and the piece's number.
QByteArray contentOf(char letter, qint64 length)
{
    QByteArray bytes(int(length), letter);
    for (qint64 at = 0; at < length; at += kJournalPiece)
        bytes.replace(int(at), 1, QByteArray::number(at / kJournalPiece % 10));
    return bytes;
}

TearVerdict verdictOf(const QByteArray& file, const JournalRecord& record)
{
    QTemporaryFile held;
    EXPECT_TRUE(held.open());
    EXPECT_EQ(held.write(file), file.size());
    EXPECT_TRUE(held.flush());
    return judgeTear(int(held.handle()), JournalFixture::digestOf(file), file.size(), record);
}

} // namespace

TEST(JournalRecord, ReadsBackWhateverTheFileIsNamed)
{
    for (const QString& path : {QStringLiteral("/lab/gels/run 1.scn"), QStringLiteral("/lab/two\nlines.ini"),
                                QStringLiteral("/lab/%41 per cent and ü.xml"), QStringLiteral("/lab/ends with \n")}) {
        SCOPED_TRACE(path.toStdString());
        JournalRecord record = JournalFixture::recordOf(path, contentOf('o', 9000), contentOf('n', 5000));
        record.declined = true;
        JournalRecord read;
        ASSERT_TRUE(JournalRecord::parse(record.text(), &read));
        EXPECT_EQ(read.original, path);
        EXPECT_EQ(read.text(), record.text());
        EXPECT_TRUE(read.provesTears() && read.declined);
        // Cut short anywhere, it is no record.
        for (const int cut : {1, 20, int(record.text().size()) / 2, int(record.text().size()) - 1})
            EXPECT_FALSE(JournalRecord::parse(record.text().left(cut), &read)) << cut;
    }
}

// A record may be planted by anyone who may put files beside the file: a
// length near the largest number is read without overflow and, naming no
// pieces for it, makes no record.
TEST(JournalRecord, ALengthBeyondAnyFileIsNoRecord)
{
    const QByteArray digest = JournalFixture::digestOf("x").toHex();
    for (const char* size : {"9223372036854775807", "9223372036854771713", "9223372036854775808"}) {
        SCOPED_TRACE(size);
        for (const char* key : {"old", "new"}) {
            const QByteArray text =
                QByteArray("lumisto journal 2\nfile /lab/x\n") + key + ' ' + digest + ' ' + size + " -\nend\n";
            JournalRecord read;
            EXPECT_FALSE(JournalRecord::parse(text, &read));
        }
    }
}

// A record that does not name the old content with its pieces (a planted
// line with the path alone, a record of the older form) proves no tear.
TEST(JournalRecord, ARecordWithoutTheOldContentsPiecesProvesNothing)
{
    const QByteArray before = contentOf('o', 20000);
    const QByteArray after = contentOf('n', 16000);
    const QByteArray torn = JournalFixture::tornBetween(before, after);
    JournalRecord read;
    ASSERT_TRUE(JournalRecord::parse("/lab/CustomApplications.xml\n", &read));
    EXPECT_FALSE(read.hasOld() || read.provesTears());
    EXPECT_EQ(verdictOf(torn, read), TearVerdict::Unproven);
    const QByteArray older = "/lab/a.xml\nold " + JournalFixture::digestOf(before).toHex() + " 20000\nnew "
        + JournalFixture::digestOf(after).toHex() + " 16000\n";
    ASSERT_TRUE(JournalRecord::parse(older, &read));
    EXPECT_TRUE(read.hasOld() && !read.provesTears());
    EXPECT_EQ(verdictOf(before, read), TearVerdict::Old);
    EXPECT_EQ(verdictOf(torn, read), TearVerdict::Unproven);
}

// Whatever a kill or a power loss leaves of a save (any pieces of the new
// content over the old, the file cut or not) is that save's tear; any other
// content is a later version.
TEST(JournalRecord, TornOnlyByTheSavesOwnPieces)
{
    const qint64 P = kJournalPiece;
    const QByteArray longer = contentOf('o', 5 * P + 300);
    const QByteArray shorter = contentOf('n', 3 * P + 100);
    struct Case
    {
        const char* what;
        QByteArray before;
        QByteArray after;
        QByteArray file;
        TearVerdict verdict;
    };
    const auto pieces = [&](const QByteArray& a, const QByteArray& b, std::initializer_list<int> fromB) {
        QByteArray mixed = a;
        for (const int index : fromB)
            mixed.replace(int(index * P), int(P), b.mid(int(index * P), int(P)));
        return mixed;
    };
    const Case cases[] = {
        {"the old content", longer, shorter, longer, TearVerdict::Old},
        {"the new content", longer, shorter, shorter, TearVerdict::New},
        {"killed halfway, not cut", longer, shorter, shorter.left(int(2 * P)) + longer.mid(int(2 * P)),
         TearVerdict::Torn},
        {"written whole, not cut", longer, shorter, shorter + longer.mid(shorter.size()), TearVerdict::Torn},
        {"pieces kept out of order by a power loss", longer, shorter, pieces(longer, shorter, {0, 2}),
         TearVerdict::Torn},
        {"lengthened, killed halfway", shorter, longer, longer.left(int(2 * P)) + shorter.mid(int(2 * P)),
         TearVerdict::Torn},
        {"lengthened, its end inside a piece", shorter, longer, longer.left(int(4 * P + 10)), TearVerdict::Torn},
        {"a later version of another length", longer, shorter, contentOf('l', 2 * P), TearVerdict::Later},
        {"a later version between both lengths", longer, shorter, contentOf('l', 4 * P), TearVerdict::Later},
        {"a later save over the tear", longer, shorter,
         contentOf('l', P) + shorter.mid(int(P), int(P)) + longer.mid(int(2 * P)), TearVerdict::Later},
        {"the old content with one byte changed", longer, shorter, QByteArray(longer).replace(7, 1, "x"),
         TearVerdict::Later},
        {"a tear not at a piece's boundary", longer, shorter, shorter.left(int(P + 100)) + longer.mid(int(P + 100)),
         TearVerdict::Later},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        const JournalRecord record = JournalFixture::recordOf(QStringLiteral("/lab/x"), one.before, one.after);
        ASSERT_TRUE(record.provesTears());
        EXPECT_EQ(int(verdictOf(one.file, record)), int(one.verdict));
    }
}
