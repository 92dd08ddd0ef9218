// The lab's files that a colleague's program may be writing in place
// (standards, crop settings): a reader that meets such a save half done reads
// one whole version, never a mix; one that meets a save held for good says,
// within about a second, that another program is saving the file, and the
// file read once the save is done is the new one. A program that holds the
// lock of a file it only reads is not told as a save.
#include "HeldInPlaceWrite.h"
#include "OnBusyLock.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "document/StandardsManager.h"
#include "views/CropSettings.h"

#include "system/Exception.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using OstrelNative::Standard;
using OstrelNative::StandardValue;

namespace {

constexpr char kBeingSaved[] = "Another program is saving";
constexpr char kInUse[] = "Another program is using";

// What a reader's message says: "being saved", "in use", or the message.
QString toldAs(const QString& message)
{
    return message.startsWith(QLatin1String(kBeingSaved)) ? QStringLiteral("being saved")
        : message.startsWith(QLatin1String(kInUse))       ? QStringLiteral("in use")
                                                          : message;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Standard ladder(int version)
{
    Standard standard(L"Lab ladder", Standard::ProteinStandard, Standard::UnitsKDa);
    for (int k = 0; k < 12; ++k)
        standard.addValue(StandardValue{std::wstring(), float(100 * version + k), false});
    return standard;
}

// One kind of file: its version 1 or 2 put at its name (of one size) and the
// path, and what its reader reads: "1", "2", "mixed" or "being saved".
struct Kind
{
    const char* name;
    std::function<QString(int version)> write;
    std::function<QString()> read;
};

std::vector<Kind> kinds(ScriptedDialogs& dialogs)
{
    return {
        {"standard",
         [](int version) {
             StandardsManager().saveStandard(ladder(version));
             return StandardsManager::standardsDirectory() + QStringLiteral("/Lab ladder.std");
         },
         [] {
             try {
                 const Standard read = StandardsManager::loadStandardFile(QStringLiteral("Lab ladder.std"));
                 return read == ladder(1) ? QStringLiteral("1")
                     : read == ladder(2)  ? QStringLiteral("2")
                                          : QStringLiteral("mixed");
             } catch (const OstrelNative::Exception& e) {
                 return toldAs(e.message());
             }
         }},
        {"crop settings",
         [](int version) {
             EXPECT_TRUE(saveCropSettings(QStringLiteral("Lab"), {version, version + 1, version + 5, version + 6}));
             return cropSettingsFilePath(QStringLiteral("Lab"));
         },
         [&dialogs] {
             OstrelNative::PixelRect rect{};
             if (!loadCropSettings(QStringLiteral("Lab"), rect))
                 return toldAs(dialogs.lastText());
             for (int version = 1; version <= 2; ++version) {
                 if (rect.left == version && rect.top == version + 1 && rect.right == version + 5
                     && rect.bottom == version + 6)
                     return QString::number(version);
             }
             return QStringLiteral("mixed");
         }},
    };
}

} // namespace

TEST(ReadersUnderLock, AReaderMeetingASaveHalfDoneReadsOneWholeVersionOrSaysItIsBeingSaved)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    for (const Kind& kind : kinds(dialogs)) {
        SCOPED_TRACE(kind.name);
        const QString path = kind.write(2);
        const QByteArray second = bytesOf(path);
        ASSERT_EQ(kind.write(1), path);
        const QByteArray first = bytesOf(path);
        ASSERT_EQ(first.size(), second.size()) << "a mix of one size is the hard case";
        ASSERT_EQ(kind.read(), QStringLiteral("1"));

        // Her save ends while the reader waits for it.
        {
            HeldInPlaceWrite hers(path, second);
            const OnBusyLock finish([&] { hers.finish(); });
            EXPECT_EQ(kind.read(), QStringLiteral("2"));
            EXPECT_GE(OnBusyLock::busyCount(), 1) << "the reader never met her save";
        }

        // Her save holds on: the reader says so within its bound; once she
        // is done, the next read is hers.
        TemporaryHome::writeFile(path, first);
        HeldInPlaceWrite held(path, second);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(kind.read(), QStringLiteral("being saved"));
        EXPECT_LT(timer.elapsed(), kHeldReaderBoundMs);
        held.finish();
        EXPECT_EQ(kind.read(), QStringLiteral("2"));

        // A program that only reads the file holds its exclusive lock.
        {
            const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            ASSERT_EQ(::flock(reader, LOCK_EX), 0);
            EXPECT_EQ(kind.read(), QStringLiteral("in use"));
            ::close(reader);
        }
        EXPECT_EQ(kind.read(), QStringLiteral("2"));
    }
}
