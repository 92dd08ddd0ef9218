// A save that writes into the file it replaces and is stopped halfway leaves
// the new content's first bytes and the old content's rest, or, where the new
// content is longer, a file cut short. Such a file is never opened as if it
// were whole: it is refused in the container's words, a damaged one named
// once, by its name (the box that shows the text names its path).
// One cut stays beyond telling: a file cut right after a delimiter of its
// outermost list is a whole container with fewer parts, as the format writes
// no mark after its last part.
#include "ProtocolIO.h"
#include "ScanDataItemIO.h"
#include "ScanFileFixtures.h"
#include "document/AnnotationData.h"
#include "document/AnnotationManager.h"
#include "document/LaneAndBandManager.h"
#include "model/LaneFrame.h"
#include "protocols/ProtocolSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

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

// A small analysed scan, saved as made.scn in the folder: its protocol,
// lanes and note are what a torn save would lose without a word.
void saveAnalysedScan(const QString& folder, int bandSensitivity, int lanes, const QString& note)
{
    ScanDataItem document(QStringLiteral("made"));
    document.addChannel(patternImage(16, 8, 5));
    ProtocolSettings protocol(1);
    protocol.setBandSensitivity(bandSensitivity);
    *document.protocolSettings() = protocol;
    LaneAndBandManager* manager = document.laneAndBandManager();
    OstrelNative::LaneFrame frame(OstrelNative::RectF(1.0f, 1.0f, 15.0f, 7.0f));
    frame.setId(manager->nextLaneFrameId());
    for (int i = 0; i < lanes; ++i)
        frame.addLane(manager->nextLaneId(), 0.2 + 0.2 * i, 0.2 + 0.2 * i, 2);
    EXPECT_TRUE(manager->mAddLaneFrame(frame));
    AnnotationData annotation(document.annotationManager()->nextId());
    annotation.setType(AnnotationData::kTextKind);
    annotation.setText(note);
    document.annotationManager()->mUpdateAnnotation(annotation);
    writeScanFileAs(&document, folder, false);
}

QByteArray analysedScanBytes(const QTemporaryDir& dir, int bandSensitivity, int lanes, const QString& note)
{
    saveAnalysedScan(dir.path(), bandSensitivity, lanes, note);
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

// Every byte: of every header block (from the delimiter before it to its
// empty line), and of the parts from the one whose description is given on
// to the end of the file.
std::set<int> everyByteOfHeadersAndFrom(const QByteArray& content, const QByteArray& firstOfTheLastParts)
{
    std::set<int> at;
    for (int type = content.indexOf("\r\nContent-Type: "); type >= 0;
         type = content.indexOf("\r\nContent-Type: ", type + 1)) {
        const int start = content.lastIndexOf("\r\n", type - 1) + 2;
        const int end = content.indexOf("\r\n\r\n", type) + 4;
        for (int i = std::max(start, 1); i <= end; ++i)
            at.insert(i);
    }
    const int described = content.indexOf("Content-Description: " + firstOfTheLastParts + "\r\n");
    EXPECT_GT(described, 0);
    const int from = content.lastIndexOf("\r\n--", content.lastIndexOf("\r\nContent-Type: ", described)) + 2;
    for (int i = from; i < content.size(); ++i)
        at.insert(i);
    return at;
}

// The outermost list's delimiter line, as the file writes it.
QByteArray outermostDelimiter(const QByteArray& content)
{
    const int open = content.indexOf("boundary=\"") + 10;
    return "--" + content.mid(open, content.indexOf('"', open) - open) + "\r\n";
}

struct Sweep
{
    int told = 0;
    int namedCutsOpened = 0;
};

// Writes the new content over the old, stopped at each place, and opens
// what is left: each such file is told as damaged, in the program's words,
// with the file's name, or it is the cut that no reader can tell.
Sweep sweepTornWrites(const QString& path, const QByteArray& before, const QByteArray& after,
                      const std::set<int>& places, const std::function<void()>& open)
{
    Sweep sweep;
    const QByteArray outermost = outermostDelimiter(after);
    for (const int stop : places) {
        // The new content's first bytes, then the old content's rest where
        // it is longer; otherwise the file ends there.
        const QByteArray torn = after.left(stop) + before.mid(stop);
        for (const QByteArray& bytes : {torn, after.left(stop)}) {
            if (bytes == before || bytes == after)
                continue;
            writeFileBytes(path, bytes);
            const QString message = messageOf(open);
            const bool cut = bytes.size() == stop;
            const std::string where = "stopped at " + std::to_string(stop) + " of " + std::to_string(after.size())
                + (cut ? ", cut short" : ", the old rest after it");
            if (cut && bytes.endsWith(outermost) && message.isEmpty()) {
                ++sweep.namedCutsOpened;
                continue;
            }
            ++sweep.told;
            EXPECT_FALSE(message.isEmpty()) << where << ": opened as whole";
            if (message.isEmpty())
                continue;
            // A file cut in its first line begins with no writer's mark.
            if (message == QStringLiteral("Unsupported file: %1").arg(path))
                continue;
            const bool containerText = message.startsWith(QFileInfo(path).fileName() + QStringLiteral(" is damaged. "))
                || message.startsWith(QLatin1String("Unknown MIME header tag: "))
                || message.startsWith(QLatin1String("Could not find MIME header: "));
            EXPECT_TRUE(containerText) << where << ": " << message.toStdString();
            EXPECT_FALSE(message.contains(path)) << where << ": " << message.toStdString();
        }
    }
    return sweep;
}

// Each of two versions of a small analysed scan broken off over the other
// at every byte of its headers and of its last parts: every such file is
// told, and at most the cuts after the pixels' part, the notes and the
// protocol open (a cut before the pixels lacks what every scan holds).
void sweepBothOrders(const QString& path, const QByteArray& few, const QByteArray& many)
{
    const auto open = [&] { std::unique_ptr<ScanDataItem>(readScanFile(path)); };
    const struct
    {
        const char* what;
        const QByteArray& before;
        const QByteArray& after;
    } orders[] = {
        {"the shorter version over the longer", many, few},
        {"the longer version over the shorter", few, many},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.what);
        const std::set<int> places = everyByteOfHeadersAndFrom(order.after, "ItemAnnoTag");
        const Sweep sweep = sweepTornWrites(path, order.before, order.after, places, open);
        EXPECT_GT(sweep.told, int(places.size()));
        EXPECT_LE(sweep.namedCutsOpened, 3);
    }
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
    const QByteArray protocol20 = protocolBytes(dir, 20), protocol71 = protocolBytes(dir, 71);
    const Kind kinds[] = {
        {"a scan written over a longer one", bigScan, smallScan, openScan},
        {"a scan written over a shorter one", smallScan, bigScan, openScan},
        {"a protocol", protocol20, protocol71, [&] { loadProtocolFile(path); }},
        {"a longer protocol", protocol71, protocol20, [&] { loadProtocolFile(path); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        // Both whole versions open.
        for (const QByteArray& whole : {kind.before, kind.after}) {
            writeFileBytes(path, whole);
            EXPECT_EQ(messageOf(kind.open).toStdString(), "");
        }
        EXPECT_GT(sweepTornWrites(path, kind.before, kind.after, stops(kind.after), kind.open).told, 300);
    }
}

// The parts after the pixels hold what a user set and drew: the protocol's
// settings, the lanes and the notes. Where two versions of those meet
// (in a header's type, a tag, a body or a delimiter) the file is told as
// damaged; it never opens with those parts left out or at their defaults.
TEST(TornFiles, ASmallScanTornAtAnyByteOfItsHeadersOrLastPartsNeverOpensAsWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("torn.scn");
    const QByteArray few = analysedScanBytes(dir, 33, 1, QStringLiteral("before"));
    const QByteArray many = analysedScanBytes(dir, 77, 2, QStringLiteral("the note after the second look"));
    for (const auto& [whole, sensitivity] : {std::make_pair(few, 33), std::make_pair(many, 77)}) {
        writeFileBytes(path, whole);
        const std::unique_ptr<ScanDataItem> read(readScanFile(path));
        EXPECT_EQ(read->protocolSettings()->bandSensitivity(), sensitivity);
    }
    sweepBothOrders(path, few, many);
}

namespace {

const char kSaveFolderVariable[] = "LUMISTO_TORN_SAVE_FOLDER";
const char kSaveLanesVariable[] = "LUMISTO_TORN_SAVE_LANES";
const char kSaveAtVariable[] = "LUMISTO_TORN_SAVE_AT_MS";

// The time part of a container's first boundary, "yyyyMMdd-hhmmss".
QByteArray boundarySecond(const QByteArray& content)
{
    const int open = content.indexOf("boundary=\"") + 10;
    return content.mid(open, 15);
}

} // namespace

// Two programs (two members' copies of the program, say) each save their
// version of one scan in the same second; a save of one broken off over the
// other leaves the first's start and the second's rest. Their delimiters
// differ, so no such splice reads as one whole list.
TEST(TornFiles, VersionsSavedByTwoProgramsInOneSecondNeverSpliceIntoAWholeFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("torn.scn");
    QByteArray few, many;
    // Both saves start at one moment; a second's turn between them is
    // tried again, as it says nothing of the delimiters.
    for (int attempt = 0; attempt < 5 && (few.isEmpty() || boundarySecond(few) != boundarySecond(many)); ++attempt) {
        // Early in a second, so that both land in it, and far enough ahead
        // for both programs to have started on a busy machine.
        const qint64 at = (QDateTime::currentMSecsSinceEpoch() / 1000 + 6) * 1000 + 100;
        std::vector<std::unique_ptr<QProcess>> programs;
        for (const int lanes : {1, 2}) {
            const QString folder = dir.filePath(QStringLiteral("program%1").arg(lanes));
            QDir().mkpath(folder);
            QFile::remove(folder + QStringLiteral("/made.scn"));
            auto program = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QLatin1String(kSaveFolderVariable), folder);
            environment.insert(QLatin1String(kSaveLanesVariable), QString::number(lanes));
            environment.insert(QLatin1String(kSaveAtVariable), QString::number(at));
            program->setProcessEnvironment(environment);
            program->setProcessChannelMode(QProcess::MergedChannels);
            program->start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                           {QStringLiteral("--gtest_filter=TornFilesHelper.SavesAnAnalysedScan")});
            programs.push_back(std::move(program));
        }
        for (const auto& program : programs) {
            ASSERT_TRUE(program->waitForFinished(120000));
            ASSERT_EQ(program->exitCode(), 0) << program->readAll().toStdString();
        }
        few = fileBytes(dir.filePath("program1/made.scn"));
        many = fileBytes(dir.filePath("program2/made.scn"));
        ASSERT_FALSE(few.isEmpty());
        ASSERT_FALSE(many.isEmpty());
    }
    ASSERT_EQ(boundarySecond(few), boundarySecond(many)) << "no two saves landed in one second";

    sweepBothOrders(path, few, many);
}

TEST(TornFilesHelper, SavesAnAnalysedScan)
{
    const QString folder = qEnvironmentVariable(kSaveFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as a program of TornFiles.VersionsSavedByTwoProgramsInOneSecond...";
    const int lanes = qEnvironmentVariableIntValue(kSaveLanesVariable);
    // The moment both programs were given: what is tried is two saves in
    // one second, not how fast either starts.
    const qint64 wait = qEnvironmentVariable(kSaveAtVariable).toLongLong() - QDateTime::currentMSecsSinceEpoch();
    if (wait > 0)
        QThread::msleep(static_cast<unsigned long>(wait));
    saveAnalysedScan(folder, lanes == 1 ? 33 : 77, lanes,
                     lanes == 1 ? QStringLiteral("before") : QStringLiteral("the note after the second look"));
}
