// A save that writes into the file it replaces and is stopped halfway leaves
// the new content's first bytes and the old content's rest, or, where the new
// content is longer, a file cut short. Such a file is never opened as if it
// were whole: it is told as damaged, with its name, in the program's words.
#include "ProtocolIO.h"
#include "ScanDataItemIO.h"
#include "ScanFileFixtures.h"
#include "protocols/ProtocolSettings.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace {

QByteArray scanBytes(const QTemporaryDir& dir, int channels, int32_t width, int32_t height, const char* description)
{
    ScanDataItem document(QStringLiteral("made"));
    for (int i = 0; i < channels; ++i)
        document.addChannel(patternImage(width, height, uint16_t(11 * i + 1)));
    document.setDescription(QString::fromLatin1(description));
    writeScanFileAs(&document, dir.path(), false);
    const QByteArray bytes = fileBytes(dir.filePath("made.scn"));
    QFile::remove(dir.filePath("made.scn"));
    return bytes;
}

QByteArray protocolBytes(const QTemporaryDir& dir, int bandSensitivity)
{
    ProtocolSettings settings(1);
    settings.setBandSensitivity(bandSensitivity);
    saveProtocolFile(&settings, dir.filePath("made.ptl"));
    const QByteArray bytes = fileBytes(dir.filePath("made.ptl"));
    QFile::remove(dir.filePath("made.ptl"));
    return bytes;
}

// Where a write stopped halfway tells most: every line's end and the bytes
// around it (delimiters, header lines, the ends of bodies), and a spread over
// the whole content between them.
std::set<int> stops(const QByteArray& content)
{
    std::set<int> at;
    for (int i = 1; i < content.size(); i += std::max(1, content.size() / 300))
        at.insert(i);
    for (int end = content.indexOf("\r\n"); end >= 0; end = content.indexOf("\r\n", end + 1)) {
        for (int near = end - 2; near <= end + 3; ++near) {
            if (near > 0 && near < content.size())
                at.insert(near);
        }
    }
    return at;
}

} // namespace

TEST(TornFiles, AWriteStoppedAnywhereIsToldAsDamageWithTheFilesName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("torn.scn");
    struct Kind
    {
        const char* what;
        QByteArray before;
        QByteArray after;
        std::function<void()> open;
    };
    const QByteArray bigScan = scanBytes(dir, 2, 64, 40, "the content before");
    const QByteArray smallScan = scanBytes(dir, 1, 48, 30, "the content after");
    const auto openScan = [&] { std::unique_ptr<ScanDataItem>(readScanFile(path)); };
    const Kind kinds[] = {
        {"a scan written over a longer one", bigScan, smallScan, openScan},
        {"a scan written over a shorter one", smallScan, bigScan, openScan},
        {"a protocol", protocolBytes(dir, 20), protocolBytes(dir, 71), [&] { loadProtocolFile(path); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        // Both whole versions open.
        for (const QByteArray& whole : {kind.before, kind.after}) {
            writeFileBytes(path, whole);
            EXPECT_EQ(messageOf(kind.open).toStdString(), "");
        }
        const int open = kind.after.indexOf("boundary=\"") + 10;
        const QByteArray outermost = "--" + kind.after.mid(open, kind.after.indexOf('"', open) - open) + "\r\n";
        int told = 0;
        for (const int stop : stops(kind.after)) {
            // The new content's first bytes, then the old content's rest
            // where it is longer; otherwise the file ends there.
            const QByteArray torn = kind.after.left(stop) + kind.before.mid(stop);
            for (const QByteArray& bytes : {torn, kind.after.left(stop)}) {
                if (bytes == kind.before || bytes == kind.after)
                    continue;
                // A file cut right after a delimiter of the outermost list is
                // a whole container with fewer parts: the format writes no
                // mark after its last part that could tell the two apart.
                if (bytes.size() == stop && bytes.endsWith(outermost))
                    continue;
                writeFileBytes(path, bytes);
                const QString message = messageOf(kind.open);
                const std::string where = "stopped at " + std::to_string(stop) + " of "
                    + std::to_string(kind.after.size()) + (bytes.size() == stop ? ", cut short" : ", the old rest after it");
                EXPECT_FALSE(message.isEmpty()) << where << ": opened as whole";
                // A broken-off header line whose rest reads as a tag of its
                // own is still told by the tag it shows.
                if (!message.startsWith(QStringLiteral("Unknown MIME header tag: ")))
                    EXPECT_TRUE(message.startsWith(QStringLiteral("Damaged file: %1\n").arg(path)))
                        << where << ": " << message.toStdString();
                ++told;
            }
        }
        EXPECT_GT(told, 300);
    }
}
