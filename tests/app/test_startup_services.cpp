// What start-up hands to the lower layers, seen through the program's own
// paths: protocol files and older scans opened from the File menu's open path
// find the applications the imagers know, the standards keeper and the tray
// imager's calibration check; and the developer keys file reaches the
// imagers' corrections in developer mode only.
#include "ProtocolRunFixtures.h"
#include "ScopedDeviceClock.h"

#include "../instrumentsqt/imagers/NimbraFakes.h"
#include "../instrumentsqt/imagers/TolvarFixtures.h"

#include "FileIO.h"
#include "ScanDataItemIO.h"
#include "app/DocumentWindow.h"
#include "app/Startup.h"
#include "corrections/DeveloperSwitches.h"
#include "document/ScanAttribute.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "imagers/ImagerManager.h"
#include "imagers/PNVSimulatorDialog.h"
#include "imagers/PendrelImager.h"
#include "protocols/Application.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/ProtocolWindow.h"
#include "settings/DeveloperMode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The program's start-up over a temporary home: the developer code in the
// environment (none when null) and the developer keys file (none when null).
// Everything start-up installs is taken back at the end.
class StartedProgram
{
public:
    // The old state is captured in the initializer list, before the body changes the environment.
    // The variable and the keys file are in place before initializeApplication() runs, and the
    // temporary home must already exist, since the file is written into it.
    StartedProgram(const TemporaryHome& home, const QByteArray& developerCode, const QByteArray& keys)
        : mSaved(developerState()), mHad(qEnvironmentVariableIsSet("LUMISTO_DEV_MODE")),
          mOld(qgetenv("LUMISTO_DEV_MODE"))
    {
        // Null and empty differ: a null code removes the variable, while an empty one that is not
        // null would set it to an empty value.
        if (developerCode.isNull())
            qunsetenv("LUMISTO_DEV_MODE");
        else
            qputenv("LUMISTO_DEV_MODE", developerCode);
        if (!keys.isNull())
            TemporaryHome::writeFile(home.path("home/LumistoDevModeSettings.txt"), keys);
        // Kept as a member, because a constructor cannot use a fatal ASSERT; each test checks it
        // right after construction.
        started = initializeApplication();
    }
    ~StartedProgram()
    {
        // An unset variable and one set to nothing are different states, so mHad decides between
        // putting the value back and removing the variable.
        if (mHad)
            qputenv("LUMISTO_DEV_MODE", mOld);
        else
            qunsetenv("LUMISTO_DEV_MODE");
        setDeveloperState(mSaved);
        // These three are process-wide. They are emptied, not put back to an earlier value, so the
        // next test starts without the switches, services and lookup installed here. In the tests
        // that declare the window first, this happens while the window still exists.
        OstrelNative::installDeveloperSwitches({});
        ProtocolSettings::setValidationServices({});
        ProtocolSettings::setApplicationLookup({});
    }
    // A copy would restore the environment and empty the services a second time, in the middle of
    // a test.
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    bool started = false;

private:
    DeveloperState mSaved;
    bool mHad;
    QByteArray mOld;
};

// A protocol file as the earlier versions wrote it: the application's keys
// beside the protocol's, in one container part.
void writeOlderProtocol(const QString& path, const QByteArray& elements)
{
    // Built first, because its size in bytes goes into the part's Content-Length. The elements are
    // pasted in as they stand, so callers must pass well-formed XML.
    const QByteArray body = "<!DOCTYPE XML>\n<root>\n <protocol_settings version=\"1\">\n" + elements
                            + " </protocol_settings>\n</root>\n";
    // The headers end in CRLF and the body in plain LF. The body's last newline is counted in its
    // size, so the closing boundary starts directly after the counted bytes.
    TemporaryHome::writeFile(path, "MIME-Version: 1.0 (Varnel Fennick)\r\n"
                                   "Content-Type: multipart/mixed; boundary=\"X\"\r\n"
                                   "Content-Description: Fennick Protocol File\r\n"
                                   "X-EntityRank: middle\r\n\r\n--X\r\n"
                                   "Content-Type: text/xml; charset=\"utf8\"\r\nContent-Length: "
                                       + QByteArray::number(body.size())
                                       + "\r\nContent-Description: ProtocolHeaderTag\r\nX-EntityRank: first\r\n\r\n"
                                       + body + "--X\r\n");
}

// The text is not escaped, so it must not contain markup characters such as < or &.
QByteArray element(const char* name, const QByteArray& text)
{
    return QByteArray("  <") + name + ">" + text + "</" + name + ">\n";
}

// A scan of a hood imager saved by this program, whose protocol part is then
// turned into the earlier layout that names the application by id only.
QString writeOlderScan(const QString& folder, const QString& name, int applicationId)
{
    ScanDataItem document(name);
    ScanImage* image = ScanImage::newScanImage(8, 6, 4095, true);
    image->setSizeMm(8.0f, 6.0f);
    document.addChannel(image);
    // Must stay the same number as in the anchor below, which is searched for as literal text in
    // the saved file.
    document.protocolSettings()->setImagerType(3);
    writeScanFileAs(&document, folder, false);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".scn"));

    QFile file(path);
    // Failures give an empty path, which the callers check before they open anything.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    // Closed before the same path is written again below.
    file.close();
    const QByteArray anchor = "<imager_type>3</imager_type>";
    const QByteArray added = "<application_id>" + QByteArray::number(applicationId) + "</application_id>";
    // The three searches run before any result is checked. A description that was not found passes
    // -1 on as a start position, which QByteArray accepts, and the check below then rejects the
    // file.
    const int description = bytes.indexOf("Content-Description: ItemProtocolSettingsTag");
    // Searched backwards from the description, because the length header stands before it in the
    // same part; a forward search would find the length of a later part.
    const int lengthAt = bytes.lastIndexOf("Content-Length: ", description);
    const int at = bytes.indexOf(anchor, description);
    if (description < 0 || lengthAt < 0 || at < 0)
        return QString();
    // 16 is the number of characters in "Content-Length: ", so this is the position of the first
    // digit.
    const int lengthStart = lengthAt + 16;
    const int lengthEnd = bytes.indexOf("\r\n", lengthStart);
    const int length = bytes.mid(lengthStart, lengthEnd - lengthStart).toInt();
    // The element goes in first. It lies behind the length header, so the digits' offsets stay
    // valid. In the other order a longer number would shift the insertion point: id 23 adds 35
    // bytes, and a length of 990 would become 1025, one digit more.
    bytes.insert(at + anchor.size(), added);
    // The length must grow by exactly the inserted bytes, or the part's stated size would no
    // longer match its content.
    bytes.replace(lengthStart, lengthEnd - lengthStart, QByteArray::number(length + added.size()));
    TemporaryHome::writeFile(path, bytes);
    return path;
}

// Takes the last window in the list as the newest. Tests that open several files in a loop leave
// the earlier windows open, so the first one would be the wrong choice.
ProtocolWindow* lastProtocolWindow(ShownMainWindow& shown)
{
    const QList<ProtocolWindow*> windows = shown.window.fileIO()->protocolWindows();
    return windows.isEmpty() ? nullptr : windows.last();
}

// A null image and a missing attribute both give an empty string; a caller that must tell them
// apart checks the image first.
QString attributeText(const ScanImage* image, int id)
{
    QVariant value;
    return image && image->attribute(id, value) ? value.toString() : QString();
}

} // namespace

TEST(StartupProtocolServices, OlderProtocolFilesOpenWithTheBuiltInApplicationOfTheirImager)
{
    ShownMainWindow shown;
    // Built over the window's own temporary home and declared after it, so start-up is taken back
    // before that home goes away.
    StartedProgram program(shown.home, QByteArray(), QByteArray());
    ASSERT_TRUE(program.started);
    shown.window.createImagerManager();

    struct Case
    {
        int imagerType;
        int applicationId;
        const char* name;
    } cases[] = {
        {2, 11, "kq-coomassie"},   // the hood's Coomassie: inverted, grey colormap
        {3, 23, "kqt-chemi"},      // the chemiluminescence hood's own, binned 2
        {4, 11, "tray-coomassie"}, // the tray imager's, on the White tray
        {2, 43, "kq-unknown"},     // the Nimbra gel is no hood application
    };
    // The files name only an imager type and an application id. Every other value checked below
    // must therefore come from the built-in application that the lookup found for that pair.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = shown.dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".ptl"));
        writeOlderProtocol(path, element("imager_type", QByteArray::number(c.imagerType))
                                     + element("application_id", QByteArray::number(c.applicationId)));
        ASSERT_TRUE(shown.window.fileIO()->openFile(path));
        ProtocolWindow* window = lastProtocolWindow(shown);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->filePath(), QFileInfo(path).absoluteFilePath());
        const Application* application = window->protocolSettings()->application();
        // Type and id joined into one number: type 3 with id 23 gives 323, and type 2 with id 43
        // gives 243, which has no case and falls to the default. This stays unambiguous while ids
        // are below 100.
        switch (c.imagerType * 100 + c.applicationId) {
        case 211: {
            // The cast tells the hood's own class from a plain application that merely carries the
            // id.
            auto* hood = dynamic_cast<const OmbrionApplication*>(application);
            ASSERT_NE(hood, nullptr);
            EXPECT_EQ(hood->id(), 11);
            EXPECT_TRUE(hood->invertData());
            EXPECT_EQ(hood->colormap(), 2);
            EXPECT_FALSE(hood->blackIsZero());
            break;
        }
        case 323: {
            auto* hood = dynamic_cast<const OmbrionApplication*>(application);
            ASSERT_NE(hood, nullptr);
            EXPECT_EQ(hood->binning(), 2);
            break;
        }
        case 411: {
            // Id 11 again, as in the first case, but imager type 4 must lead to the tray imager's
            // class: the id alone does not identify an application.
            auto* tray = dynamic_cast<const PendrelApplication*>(application);
            ASSERT_NE(tray, nullptr);
            EXPECT_EQ(tray->trayType(), PendrelApplication::WhiteTray);
            EXPECT_TRUE(tray->invertData());
            break;
        }
        default:
            // A protocol keeps no application its imager does not know.
            EXPECT_EQ(application, nullptr);
        }
    }
    // Holds for the unknown id as well: its application is dropped without a word to the user.
    EXPECT_TRUE(shown.dialogs.messages().isEmpty());
    shown.window.releaseImagerManager();
}

TEST(StartupProtocolServices, OlderScansKeepTheBuiltInApplicationOrItsIdAlone)
{
    ShownMainWindow shown;
    StartedProgram program(shown.home, QByteArray(), QByteArray());
    ASSERT_TRUE(program.started);
    shown.window.createImagerManager();

    // Id 23 is known to imager type 3, the type writeOlderScan() stores.
    const QString known = writeOlderScan(shown.dir.path(), QStringLiteral("chemi"), 23);
    ASSERT_FALSE(known.isEmpty());
    ASSERT_TRUE(shown.window.fileIO()->openFile(known));
    ASSERT_EQ(shown.window.documentWindows().size(), 1);
    const ProtocolSettings* protocol = shown.window.documentWindows().last()->document()->protocolSettings();
    EXPECT_EQ(protocol->imagerType(), 3);
    auto* chemi = dynamic_cast<const OmbrionApplication*>(protocol->application());
    ASSERT_NE(chemi, nullptr);
    EXPECT_EQ(chemi->id(), 23);
    // The inserted element holds nothing but the id, so the binning of 2 shows that the built-in
    // application was found.
    EXPECT_EQ(chemi->binning(), 2);

    // A scan keeps what it was taken with, even an id its imager no longer offers.
    const QString unknown = writeOlderScan(shown.dir.path(), QStringLiteral("other"), 43);
    ASSERT_FALSE(unknown.isEmpty());
    ASSERT_TRUE(shown.window.fileIO()->openFile(unknown));
    // The first scan's window is still open, so the new document is the second and last one.
    ASSERT_EQ(shown.window.documentWindows().size(), 2);
    const Application* plain = shown.window.documentWindows().last()->document()->protocolSettings()->application();
    // Here scans differ from protocol files: a protocol with an id its imager does not know ends
    // up with no application at all.
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->id(), 43);
    // Only the id survives: the object is not a hood application, so code that reads hood settings
    // must cope with the failed cast.
    EXPECT_EQ(dynamic_cast<const OmbrionApplication*>(plain), nullptr);
    shown.window.releaseImagerManager();
}

TEST(StartupProtocolServices, MissingStandardsRevertToTheDefaultWhenAProtocolOpens)
{
    ShownMainWindow shown;
    StartedProgram program(shown.home, QByteArray(), QByteArray());
    ASSERT_TRUE(program.started);
    shown.window.createImagerManager();

    // The last two columns are the standard after opening and whether the user is told. A missing
    // standard is replaced in both "gone" cases, but the warning appears only where the molecular
    // weight analysis is switched on and would use it.
    struct Case
    {
        const char* name;
        const char* standard;
        bool mwAnalysis;
        const char* after;
        bool told;
    } cases[] = {
        {"gone", "Gone Ladder", true, "Varnel Tessaro", true},
        {"gone-unused", "Gone Ladder", false, "Varnel Tessaro", false},
        {"built-in", "Varnel Tessaro", true, "Varnel Tessaro", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages add up over the loop; cleared so that the count below belongs to this case
        // alone.
        shown.dialogs.clear();
        const QString path = shown.dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".ptl"));
        writeOlderProtocol(path, element("imager_type", "2") + element("standard_name", c.standard)
                                     + element("enable_mw_analysis", c.mwAnalysis ? "true" : "false"));
        ASSERT_TRUE(shown.window.fileIO()->openFile(path));
        ProtocolWindow* window = lastProtocolWindow(shown);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->protocolSettings()->standardName(), QString::fromLatin1(c.after));
        // The count is checked for the silent cases too, and it is fatal because the lines below
        // index the first message.
        ASSERT_EQ(shown.dialogs.messages().size(), c.told ? 1 : 0);
        if (c.told) {
            EXPECT_EQ(shown.dialogs.messages()[0].kind, DialogHandler::MessageKind::Warning);
            EXPECT_EQ(shown.dialogs.messages()[0].title, QStringLiteral("Invalid Standard"));
            EXPECT_EQ(shown.dialogs.messages()[0].text,
                      QStringLiteral("The standard 'Gone Ladder' can not be found.\nReverting to default standard."));
        }
        // Marked saved while the window is at hand, so that it does not count as changed when the
        // test ends.
        window->setSaved();
    }
    shown.window.releaseImagerManager();
}

TEST(StartupProtocolServices, TrayProtocolsOpenOnlyOnACalibratedTrayImager)
{
    ShownMainWindow shown;
    // The simulator's calibrated switch decides, and it starts off.
    StartedProgram program(shown.home, "37", "PNV_SIM_WINDOW=1\n");
    ASSERT_TRUE(program.started);
    // The query is one function shared by the whole process, reached by reference. The old one is
    // kept and put back at the end, and the replacement keeps the real keyboard out of the test.
    std::function<bool()> savedShift = PNVSimulatorDialog::shiftHeldQuery();
    PNVSimulatorDialog::shiftHeldQuery() = [] { return false; };
    shown.window.createImagerManager();
    const QString path = shown.dir.filePath(QStringLiteral("tray.ptl"));
    writeOlderProtocol(path, element("imager_type", "4"));

    // The user declines the calibration and no protocol opens. (The plain
    // simulation counts as calibrated: see the older protocol files above.)
    PNVSimulatorDialog* simulator = showPendrelSimulator();
    ASSERT_NE(simulator, nullptr);
    // Queued before the file is opened, because the calibration question is asked while openFile()
    // runs.
    shown.dialogs.answer(QMessageBox::No);
    EXPECT_FALSE(shown.window.fileIO()->openFile(path));
    EXPECT_TRUE(shown.window.fileIO()->protocolWindows().isEmpty());
    // One box only: the declined calibration is not followed by a second message about the file
    // that did not open.
    ASSERT_EQ(shown.dialogs.messages().size(), 1);
    // 0x2122 is the trademark sign, put in by code point so that the source stays plain ASCII.
    EXPECT_EQ(shown.dialogs.messages()[0].title, QStringLiteral("Tolvar%1 VM is not Calibrated").arg(QChar(0x2122)));

    simulator->close();
    // Lets a dialog that deletes itself later go now, before the query is put back and the manager
    // released.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PNVSimulatorDialog::shiftHeldQuery() = savedShift;
    shown.window.releaseImagerManager();
}

// Developer switches ------------------------------------------------------------------

TEST(StartupDeveloperSwitches, KeysFileReachesTheImagersInDeveloperModeOnly)
{
    // All three cases get the same keys file; only the code in the environment differs, so any
    // difference below comes from the mode.
    struct Case
    {
        const char* name;
        QByteArray code;
        bool on;
    } cases[] = {{"developer mode", "37", true}, {"wrong code", "36", false}, {"normal mode", QByteArray(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        StartedProgram program(home, c.code, "NO_DARK=1\nIMG_AVG_CNT=3\nNM_ON_UV=1\n");
        ASSERT_TRUE(program.started);
        // A switch that is not installed reads as an empty string, also when its key stands in the
        // file.
        EXPECT_EQ(OstrelNative::developerSwitch("NO_DARK"), c.on ? "1" : "");
        EXPECT_EQ(OstrelNative::developerSwitch("IMG_AVG_CNT"), c.on ? "3" : "");
        // The tray imager offers the Nimbra gel on the UV tray.
        int tray = -1;
        // Application 43 is the Nimbra gel. The call must succeed in each mode, as the switch
        // changes only which tray it reports: UV with NM_ON_UV in effect, the Nimbra tray without.
        ASSERT_TRUE(PendrelImager::trayForApplication(43, tray));
        EXPECT_EQ(tray, c.on ? PendrelApplication::UVTray : PendrelApplication::NimbraTray);
    }
}

// The Nimbra's scan lists no dark reference of its own, so a switched-off
// dark subtraction leaves no row behind either.
TEST(StartupDeveloperSwitches, NoDarkLeavesTheSimulatedNimbraScanWithoutADarkRow)
{
    ScopedDeviceClock clock;
    ShownMainWindow shown;
    StartedProgram program(shown.home, "37", "ENABLE_VNM=1\nNO_DARK=1\n");
    ASSERT_TRUE(program.started);
    // Stored after start-up and before the manager is created, so the new protocol below is one
    // for imager type 1.
    FKSettings().setDefaultImager(1);
    shown.window.createImagerManager();
    ProtocolWindow* window = newProtocol(shown);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->protocolSettings()->imagerType(), 1);
    // These four steps are switched off, so the run comes down to taking the scan whose attributes
    // are checked.
    window->protocolSettings()->setEnableActivation(false);
    window->protocolSettings()->setEnableDetection(false);
    window->protocolSettings()->setEnableMwAnalysis(false);
    window->protocolSettings()->setEnableReport(false);

    // Queued before the run is started, because the question about the simulation comes up during
    // onRunClicked().
    shown.dialogs.answer(QMessageBox::Yes); // the simulation
    window->onRunClicked();
    // The run goes on after onRunClicked() has returned; the document is looked for only once it
    // has ended.
    ASSERT_TRUE(waitFor([&] { return runEnded(window); }));
    ASSERT_EQ(shown.window.documentWindows().size(), 1);
    const ScanImage* image = shown.window.documentWindows()[0]->document()->channelImage(0);
    EXPECT_TRUE(attributeText(image, AttributeDarkType).isEmpty());
    window->setSaved();
    shown.window.releaseImagerManager();
}

TEST(StartupDeveloperSwitches, NoFlatMarksTheSimulatedTrayScanInDeveloperModeOnly)
{
    // The developer pass comes first, so a switch that outlived its StartedProgram would show up
    // in the second pass, which has the same keys file but no code.
    for (const bool developer : {true, false}) {
        SCOPED_TRACE(developer);
        ScopedDeviceClock clock;
        ShownMainWindow shown;
        StartedProgram program(shown.home, developer ? QByteArray("37") : QByteArray(), "NO_FLAT=1\n");
        ASSERT_TRUE(program.started);
        FKSettings().setDefaultImager(4);
        shown.window.createImagerManager();
        auto* tray = qobject_cast<PendrelImager*>(shown.window.imagerManager()->simulatedImager(4));
        // The cast gives null both for a missing imager and for one of another class, so this
        // check covers both before the pointer is used.
        ASSERT_NE(tray, nullptr);
        ProtocolWindow* window = newProtocol(shown);
        ASSERT_NE(window, nullptr);
        ProtocolSettings* protocol = window->protocolSettings();
        protocol->setApplication(tray->application(0, 0, PendrelApplication::UVTray));
        ASSERT_NE(protocol->application(), nullptr);
        protocol->setEnableDetection(false);
        protocol->setEnableMwAnalysis(false);
        protocol->setEnableReport(false);

        shown.dialogs.answer(QMessageBox::Yes); // the simulation
        window->onRunClicked();
        ASSERT_TRUE(waitFor([&] { return runEnded(window); }));
        ASSERT_EQ(shown.window.documentWindows().size(), 1);
        const ScanImage* image = shown.window.documentWindows()[0]->document()->channelImage(0);
        // Needed for the second pass: attributeText() returns an empty string for a null image,
        // which would pass for a missing attribute.
        ASSERT_NE(image, nullptr);
        // With the switch the scan says that its flat field was disabled; without it the attribute
        // is absent, not set to some other word.
        EXPECT_EQ(attributeText(image, AttributeFlatField), developer ? QStringLiteral("Disabled") : QString());
        window->setSaved();
        shown.window.releaseImagerManager();
    }
}

TEST(StartupDeveloperSwitches, ImageAverageCountSetsTheHoodsExposuresPerImage)
{
    for (const bool developer : {true, false}) {
        SCOPED_TRACE(developer);
        // The hood on the device layer's simulated instrument and camera.
        RealHood hood;
        hood.writeFocusCalibration();
        hood.initialized();
        // Start-up runs after the hood was initialized and the switch still takes effect, so the
        // imager has to look the count up when it takes the image.
        StartedProgram program(hood.home, developer ? QByteArray("37") : QByteArray(), "IMG_AVG_CNT=3\n");
        ASSERT_TRUE(program.started);
        int exposures = 0;
        // The hook counts started exposures through a reference to the local counter, so no
        // exposure may start once this pass has left its scope. The counter is new in each pass
        // and begins at zero.
        hood.camera->setExposureStartHook([&exposures](int) { ++exposures; });
        OmbrionApplication application(QStringLiteral("Mine"), 1, 0);
        FakeRunState state;
        EXPECT_FALSE(hood.imager->acquireWithExposureSearch(false, 0, 12.0f, &application, state, true, 1500));
        // One result in both passes: with IMG_AVG_CNT=3 the camera starts three exposures, but
        // they end up in a single image. False from the call above goes together with this result,
        // so it does not mean that nothing was acquired.
        ASSERT_EQ(state.results().size(), 1u);
        EXPECT_EQ(exposures, developer ? 3 : 1);
    }
}
