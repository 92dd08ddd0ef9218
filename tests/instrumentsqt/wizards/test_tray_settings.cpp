/*
 * Checks how PendrelTraySettings keeps its records on disk: a machine-wide list of trays set up, a
 * user's list of trays seen, and a default protocol file per tray. The helpers look at the files
 * from outside, through Python's XML reader, the raw bytes and the mode bits, so a test compares
 * what was written and not just what the object remembers. A second settings object built on the
 * same folders stands for another program or a later run. The temporary home has to come first in
 * a test, because the paths and the settings are built on the data folders after it.
 */
#include "FileSizeLimit.h"
#include "OutsideReaders.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "wizards/PendrelTraySettings.h"

#include "ProtocolIO.h"
#include "protocols/Application.h"
#include "protocols/ProtocolSettings.h"
#include "settings/DataFolders.h"
#include "settings/DeveloperMode.h"
#include "system/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The list a settings file holds, as Python's xml.etree reads it: the root's
// tag, then each list element with the tray numbers inside it.
QString outsideReading(const QString& path)
{
    // Elements are joined by semicolons and tray numbers by commas, so a seen list with trays 0
    // and 3 prints root:Plates_Seen=0,3 and an empty one prints root:Plates_Seen= with nothing
    // after the sign. An entry without a Plate_Type makes the join fail and ends in a traceback.
    static const char* const script = R"(
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(root.tag + ':' + ';'.join(e.tag + '=' + ','.join(p.findtext('Plate_Type') for p in e) for e in root))
)";
    const LumistoTest::OutsideResult r = LumistoTest::runOutside(
        QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    // The error text is joined to the output, so a file that Python cannot parse shows its
    // traceback in the failed comparison instead of a bare empty string.
    return QString::fromUtf8(r.out).trimmed() + QString::fromUtf8(r.err).trimmed();
}

// A file that cannot be opened gives the same empty array as an empty file, so a test that
// compares two readings must first make sure the first one holds something.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The permission bits together with set-user-ID, set-group-ID and sticky, or -1 when stat fails,
// which equals no real mode and so fails the comparison.
int modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// A negative tray leaves the protocol without an application, which is one of the cases the
// settings must refuse.
ProtocolSettings trayProtocol(int imagerType, int applicationTray)
{
    ProtocolSettings protocol(imagerType);
    if (applicationTray >= 0)
        protocol.setApplication(new PendrelApplication(11, applicationTray));
    return protocol;
}

// The paths are worked out when an object is built, so build it after the temporary home; one kept
// from an earlier home would still hold the old paths.
struct Files
{
    QString common = QDir(commonAppDataDir()).filePath(QStringLiteral("PNV/platesettings.xml"));
    QString user = QDir(userAppDataProductDir()).filePath(QStringLiteral("PNV/platesettings.xml"));
};

// umask() sets the mask of the whole process and returns the previous one. The destructor puts
// that back even when a failed ASSERT leaves the test early, so later tests create files under the
// usual mask.
struct Umask
{
    explicit Umask(mode_t mask) : saved(::umask(mask)) {}
    ~Umask() { ::umask(saved); }
    mode_t saved;
};

} // namespace

TEST(PendrelTraySettings, WritesBothListsForEveryUserToReadAndNobodyElseToChange)
{
    TemporaryHome home;
    // Under umask 0 nothing may come out writable by others either.
    const Umask mask(0);
    const Files files;
    PendrelTraySettings settings(false);
    for (int tray = 0; tray < 4; ++tray) {
        EXPECT_FALSE(settings.isTrayAvailable(tray) || settings.isTraySeen(tray) || settings.hasDefaultProtocol(tray))
            << tray;
    }
    // Building the settings and asking them questions writes nothing; the first change does.
    EXPECT_FALSE(QFileInfo::exists(files.common));

    // The first tray set up on a fresh computer makes both lists.
    settings.setTrayAvailable(PendrelApplication::BlueTray);
    EXPECT_EQ(outsideReading(files.common), QStringLiteral("root:Plates_Available=2"));
    // The user's list is written along with the other one although no tray has been seen, so it
    // exists with an empty element.
    EXPECT_EQ(outsideReading(files.user), QStringLiteral("root:Plates_Seen="));
    EXPECT_TRUE(contents(files.common).startsWith("<!DOCTYPE XML>"));
    EXPECT_TRUE(LumistoTest::xmllintErrors(contents(files.common)).isEmpty());
    EXPECT_TRUE(LumistoTest::xmllintErrors(contents(files.user)).isEmpty());
    // With umask 0 a plain creation with 0777 or 0666 would keep the write bit for others. 0775
    // and 0664 therefore show that the modes are chosen by the writer and do not come from the
    // mask.
    EXPECT_EQ(modeOf(QFileInfo(files.common).absolutePath()), 0775);
    EXPECT_EQ(modeOf(files.common), 0664);
    EXPECT_EQ(modeOf(QFileInfo(files.user).absolutePath()), 0775);
    EXPECT_EQ(modeOf(files.user), 0664);

    settings.setTraySeen(PendrelApplication::UVTray);
    settings.setTraySeen(PendrelApplication::NimbraTray);
    EXPECT_EQ(outsideReading(files.user), QStringLiteral("root:Plates_Seen=0,3"));
    // A new run of the program reads what this one wrote.
    PendrelTraySettings reread(false);
    EXPECT_TRUE(reread.isTrayAvailable(2));
    EXPECT_FALSE(reread.isTrayAvailable(0));
    EXPECT_TRUE(reread.isTraySeen(0) && reread.isTraySeen(3) && !reread.isTraySeen(2));

    // Clearing empties both lists but leaves the files in place with their elements.
    reread.clearAllTrays();
    EXPECT_EQ(outsideReading(files.common), QStringLiteral("root:Plates_Available="));
    EXPECT_EQ(outsideReading(files.user), QStringLiteral("root:Plates_Seen="));
}

TEST(PendrelTraySettings, AListThatCannotBeWrittenStaysWholeAndALostChangeIsTold)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    const Files files;
    PendrelTraySettings settings(false);
    settings.setTrayAvailable(PendrelApplication::BlueTray);
    settings.setTraySeen(PendrelApplication::UVTray);
    // Byte copies of both lists, against which the files are compared after every failed write.
    const QByteArray common = contents(files.common);
    const QByteArray user = contents(files.user);
    // Without this check two unreadable files would compare as equal empty arrays and the test
    // would prove nothing.
    ASSERT_TRUE(common.contains("Plate_Type") && user.contains("Plate_Type"));
    ASSERT_TRUE(dialogs.messages().isEmpty());
    // Both lists meet the same limit: its cause is told once.
    const QString told = QStringLiteral("The tray settings could not be saved to %1.\n"
                                        "The change will be lost when the program ends.\n"
                                        "File too large");

    struct Step
    {
        const char* what;
        std::function<void()> change;
        QString message; // empty: nothing is lost, nobody is troubled
    };
    // The order matters, as the steps share one settings object whose unsaved changes pile up.
    // Seeing UV again changes nothing and tells nothing; White then fails on the common list
    // alone; Nimbra fails while White is still pending, so the warning names both files.
    const Step steps[] = {
        {"a tray seen again", [&] { settings.setTraySeen(PendrelApplication::UVTray); }, QString()},
        {"a tray set up", [&] { settings.setTrayAvailable(PendrelApplication::WhiteTray); },
         told.arg(QDir::toNativeSeparators(files.common))},
        // The tray set up above is still not on disk.
        {"a tray seen", [&] { settings.setTraySeen(PendrelApplication::NimbraTray); },
         told.arg(QDir::toNativeSeparators(files.common) + QStringLiteral(", ")
                  + QDir::toNativeSeparators(files.user))},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        dialogs.clear();
        {
            // The limit covers just the change and ends with this block, so the later change
            // outside the loop can reach the disk.
            FileSizeLimit full(0);
            step.change();
        }
        if (step.message.isEmpty()) {
            EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.lastText().toStdString();
        } else {
            // Stops here when there is no message, since first() below must not be called on an
            // empty list.
            ASSERT_EQ(dialogs.messages().size(), 1);
            EXPECT_EQ(dialogs.messages().first().kind, DialogHandler::MessageKind::Warning);
            EXPECT_EQ(dialogs.lastText(), step.message);
        }
        // A failed write leaves the old list byte for byte, neither cut short nor emptied.
        EXPECT_EQ(contents(files.common), common);
        EXPECT_EQ(contents(files.user), user);
        // The list and the turn of its writers beside it, nothing left over.
        EXPECT_EQ(QDir(QFileInfo(files.common).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({QStringLiteral(".platesettings.xml.turn"), QStringLiteral("platesettings.xml")}));
    }

    // Once the disk has room again the next change writes everything this run knows.
    dialogs.clear();
    // This step changes the seen list alone, yet both files catch up: White (1) joins the
    // available list from the second step, and Nimbra (3) joins the seen list from the third. The
    // result 0,1,3 also shows that numbers are written in ascending order, not in the order of the
    // changes.
    settings.setTraySeen(PendrelApplication::WhiteTray);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(outsideReading(files.common), QStringLiteral("root:Plates_Available=1,2"));
    EXPECT_EQ(outsideReading(files.user), QStringLiteral("root:Plates_Seen=0,1,3"));
}

// Two programs on the instrument's computer, both started before either set
// a tray up: every write of either writes both lists, each carrying only its
// own change onto what the list holds, so neither undoes the other's, and
// each then knows both; a tray set up again after the other forgot it is the
// later act and stands.
TEST(PendrelTraySettings, TwoProgramsWriteBothListsAndKeepEachOthersTrays)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    const Files files;
    // Both objects are built before any list exists, so neither starts with knowledge of the
    // other's trays.
    PendrelTraySettings alma(false);
    PendrelTraySettings bruno(false);

    struct Step
    {
        const char* what;
        std::function<void()> change;
        const char* available; // the machine-wide list afterwards
        const char* seen;      // the user's list afterwards
    };
    // Bruno's first write comes from an object that began without Blue, yet the available list
    // must stay at 2. In the last step Bruno had set up White himself before Alma removed it, so a
    // check against his own memory alone would find nothing to change; the write must still bring
    // back 1,2.
    const Step steps[] = {
        {"Alma sets up Blue", [&] { alma.setTrayAvailable(PendrelApplication::BlueTray); }, "2", ""},
        {"Bruno sees UV", [&] { bruno.setTraySeen(PendrelApplication::UVTray); }, "2", "0"},
        {"Alma sees Blue", [&] { alma.setTraySeen(PendrelApplication::BlueTray); }, "2", "0,2"},
        {"Bruno sets up White", [&] { bruno.setTrayAvailable(PendrelApplication::WhiteTray); }, "1,2", "0,2"},
        {"Alma forgets White", [&] { alma.clearTrayAvailable(PendrelApplication::WhiteTray); }, "2", "0,2"},
        {"Bruno sets up White again", [&] { bruno.setTrayAvailable(PendrelApplication::WhiteTray); }, "1,2",
         "0,2"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(outsideReading(files.common), QStringLiteral("root:Plates_Available=") + step.available);
        EXPECT_EQ(outsideReading(files.user), QStringLiteral("root:Plates_Seen=") + step.seen);
    }
    // Bruno did not set up Blue and Alma did not see UV: both learned it from the lists while
    // writing their own changes.
    EXPECT_TRUE(bruno.isTrayAvailable(PendrelApplication::BlueTray));
    EXPECT_TRUE(alma.isTraySeen(PendrelApplication::UVTray));

    // A third object knows nothing but the files, so it shows what the next start of either
    // program would find.
    const PendrelTraySettings nextStart(false);
    EXPECT_TRUE(nextStart.isTrayAvailable(1) && nextStart.isTrayAvailable(2));
    EXPECT_TRUE(nextStart.isTraySeen(0) && nextStart.isTraySeen(2));
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.lastText().toStdString();
}

TEST(PendrelTraySettings, ReadsOnlyTheTraysAListReallyNames)
{
    struct Case
    {
        const char* name;
        QByteArray list;
        std::vector<int> available;
    };
    // In the second case 7 and -1 lie outside the trays 0 to 3 and 99999999999 does not fit a
    // 32-bit int. These are dropped like the entries without a Plate_Type, and only 2 remains.
    // Text that is no number, or blank, is treated differently and counts as tray 0.
    const Case cases[] = {
        {"good entries", "<root><Plates_Available><Plate><Plate_Type>1</Plate_Type></Plate>"
                         "<Plate><Plate_Type>3</Plate_Type></Plate></Plates_Available></root>",
         {1, 3}},
        {"out of range, missing",
         "<root><Plates_Available><Plate><Plate_Type>7</Plate_Type></Plate>"
         "<Plate><Plate_Type>-1</Plate_Type></Plate><Plate><Plate_Type>99999999999</Plate_Type></Plate><Plate/>"
         "<Plate><Type>1</Type></Plate><Plate><Plate_Type>2</Plate_Type></Plate></Plates_Available></root>",
         {2}},
        // A text that is no number reads as the UV tray.
        {"not a number", "<root><Plates_Available><Plate><Plate_Type>x</Plate_Type></Plate>"
                         "<Plate><Plate_Type>3</Plate_Type></Plate></Plates_Available></root>",
         {0, 3}},
        {"empty", "<root><Plates_Available><Plate><Plate_Type> </Plate_Type></Plate></Plates_Available></root>", {0}},
        // The list is read below whatever root the document has.
        {"another root", "<settings><Plates_Available><Plate><Plate_Type>1</Plate_Type></Plate>"
                         "</Plates_Available></settings>",
         {1}},
        {"not XML", "<root><Plates_Available><Plate><Plate_Type>1", {}},
        {"the other list", "<root><Plates_Seen><Plate><Plate_Type>1</Plate_Type></Plate></Plates_Seen></root>", {}},
    };
    for (const Case& c : cases) {
        // A new home for every case, so no list from the case before can be read.
        TemporaryHome home;
        TemporaryHome::writeFile(Files().common, c.list);
        PendrelTraySettings settings(false);
        std::vector<int> available;
        // Asking in ascending order gives a sorted vector, so the expected numbers in the table
        // must be ascending too.
        for (int tray = 0; tray < 4; ++tray) {
            if (settings.isTrayAvailable(tray))
                available.push_back(tray);
        }
        EXPECT_EQ(available, c.available) << c.name;
    }
}

TEST(PendrelTraySettings, KeepsOneDefaultProtocolFilePerInitialisedTray)
{
    TemporaryHome home;
    PendrelTraySettings settings(false);
    settings.setTrayAvailable(PendrelApplication::WhiteTray);
    const QString white = QDir(userAppDataProductDir()).filePath(QStringLiteral("PNV/White Tray.ptl"));

    struct Refusal
    {
        const char* name;
        int imagerType;
        int applicationTray;
    };
    // The protocol accepted further down has imager type 4 and an application for tray 1. The
    // first refusal has another imager type and no application, the second an application for tray
    // 2, the third the right type but no application.
    const Refusal refusals[] = {{"Nimbra protocol", 1, -1}, {"other tray", 4, 2}, {"no application", 4, -1}};
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(settings.writeDefaultProtocol(1, trayProtocol(r.imagerType, r.applicationTray))) << r.name;
        EXPECT_FALSE(settings.hasDefaultProtocol(1)) << r.name;
        // A refusal must come before anything is written, or a wrong protocol would be left as the
        // tray's default.
        EXPECT_FALSE(QFileInfo::exists(white)) << r.name;
    }

    EXPECT_TRUE(settings.writeDefaultProtocol(1, trayProtocol(4, 1)));
    EXPECT_TRUE(settings.hasDefaultProtocol(1));
    // Reads the protocol back from the file, so the tray type below has been through a save and a
    // load.
    const ProtocolSettings stored = settings.readDefaultProtocol(1);
    const auto* application = dynamic_cast<const PendrelApplication*>(stored.application());
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(application->trayType(), 1);

    // A protocol file of a tray that is not initialised does not count after a restart.
    settings.clearTrayAvailable(PendrelApplication::WhiteTray);
    // The temporary object plays the restart. Clearing the tray leaves its protocol file on disk,
    // which is why the default counts again below once the tray is set up, without being written
    // anew.
    EXPECT_FALSE(PendrelTraySettings(false).hasDefaultProtocol(1));
    settings.setTrayAvailable(PendrelApplication::WhiteTray);
    EXPECT_TRUE(PendrelTraySettings(false).hasDefaultProtocol(1));
    // A damaged file is the reader's failure, passed on.
    TemporaryHome::writeFile(white, "not a protocol");
    EXPECT_THROW(settings.readDefaultProtocol(1), OstrelNative::Exception);
}

TEST(PendrelTraySettings, TheSimulatedRecordOutsideDeveloperModeKeepsNoLists)
{
    TemporaryHome home;
    // Sets the state explicitly, so the result does not depend on what another test left behind.
    setDeveloperState(DeveloperState());
    const QString protocolPath = QDir(userAppDataProductDir()).filePath(QStringLiteral("PNV/sim White Tray.ptl"));
    QDir().mkpath(QFileInfo(protocolPath).absolutePath());
    const ProtocolSettings white = trayProtocol(4, 1);
    // Written before the settings are built, so they meet a protocol file left by an earlier run.
    saveProtocolFile(&white, protocolPath);

    PendrelTraySettings settings(true);
    for (int tray = 0; tray < 4; ++tray)
        EXPECT_TRUE(settings.isTrayAvailable(tray) && settings.isTraySeen(tray)) << tray;
    EXPECT_TRUE(settings.hasDefaultProtocol(1));
    // Tray 0 counts as available here but has no protocol file, so it is the file that decides
    // about the default.
    EXPECT_FALSE(settings.hasDefaultProtocol(0));
    // Both kinds of change are tried, since either would write the lists for a record that keeps
    // them.
    settings.clearTrayAvailable(0);
    settings.setTraySeen(2);
    EXPECT_FALSE(QFileInfo::exists(QDir(commonAppDataDir()).filePath(QStringLiteral("PNV/simplatesettings.xml"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(userAppDataProductDir()).filePath(QStringLiteral("PNV/simplatesettings.xml"))));

    // Default protocols are still saved in this mode, under a name beginning with sim that keeps
    // them apart from the real instrument's files.
    EXPECT_TRUE(settings.writeDefaultProtocol(2, trayProtocol(4, 2)));
    EXPECT_TRUE(QFileInfo::exists(QDir(userAppDataProductDir()).filePath(QStringLiteral("PNV/sim Blue Tray.ptl"))));
}
