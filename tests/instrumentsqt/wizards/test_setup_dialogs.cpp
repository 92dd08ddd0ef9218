/*
 * Checks the dialogs that set default protocols per tray and the instrument setup dialogs of the
 * tray imager and the Nimbra. File choices, message boxes and wizards are answered by
 * ScriptedDialogs, and the protocol editor by ScriptedEditor, so answers must be queued before the
 * click or poll that opens a window. Tray changes are noticed when the dialog polls; firePoll
 * triggers such a look by hand. The results are read back from the dialog's rows, the imager's
 * stored defaults and the files on disk.
 */
#include "ShownDialog.h"
#include "ScriptedDialogs.h"
#include "TestMounts.h"
#include "WizardFixtures.h"

#include "wizards/DefaultProtocolEditor.h"
#include "wizards/DefaultProtocolSetupDialog.h"
#include "wizards/InstrumentResources.h"
#include "wizards/InstrumentSetupNMDialog.h"
#include "wizards/InstrumentSetupPNVDialog.h"
#include "wizards/TrayWidgets.h"

#include "ProtocolIO.h"
#include "imagers/NimbraImager.h"
#include "imagers/PNVSimulatorDialog.h"
#include "imagers/PendrelSimulatorState.h"
#include "protocols/Imager.h"
#include "protocols/ProtocolSettings.h"
#include "settings/FKSettings.h"
#include "system/Exception.h"
#include "widgets/CommonResources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QPushButton>
#include <QWizard>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString kImager = QStringLiteral("Tolvar%1 VM").arg(QChar(0x2122));

// The default of -1 leaves the protocol without an application. Tray 0 is a valid tray, which is
// why the test below is >= 0 and not > 0.
ProtocolSettings protocolFor(int imagerType, int applicationTray = -1)
{
    ProtocolSettings protocol(imagerType);
    if (applicationTray >= 0)
        protocol.setApplication(new PendrelApplication(11, applicationTray));
    return protocol;
}

// Returns the path it was given, so a file can be created right inside a table of cases or a call
// to choose().
QString saved(const QString& path, const ProtocolSettings& protocol)
{
    saveProtocolFile(&protocol, path);
    return path;
}

QString written(const QString& path, const QByteArray& bytes)
{
    TemporaryHome::writeFile(path, bytes);
    return path;
}

// Tray records whose default protocols can never be stored.
class RefusingTraySettings : public PendrelTraySettingsIF
{
public:
    RefusingTraySettings() : PendrelTraySettingsIF(false) {}
    // The false result is how the store reports that nothing was kept; the caller has to notice
    // it, as no exception is thrown.
    bool writeDefaultProtocol(int, const ProtocolSettings&) override { return false; }
};

// The editor the dialogs open, answered from the test.
struct ScriptedEditor
{
    // The lambda captures this to append to calls, so the object must stay in place while its
    // editor is installed. setEditor returns the editor it replaces, and the destructor reinstates
    // that one, so nested or successive objects unwind correctly.
    explicit ScriptedEditor(bool save)
    {
        mPrevious = DefaultProtocolEditor::setEditor([this, save](ProtocolSettings& protocol, int tray, bool first) {
            // Writes imager type, tray and the first flag: type 4, tray 2 and true give "4:2:1",
            // and a later edit with false gives "4:2:0".
            calls << QStringLiteral("%1:%2:%3").arg(protocol.imagerType()).arg(tray).arg(first);
            // A saved protocol of imager type 4 needs an application that belongs to the tray. A
            // protocol that already has one keeps it, and other imager types are left alone.
            if (save && protocol.imagerType() == 4 && !protocol.application())
                protocol.setApplication(new PendrelApplication(11, tray));
            return save;
        });
    }
    ~ScriptedEditor() { DefaultProtocolEditor::setEditor(mPrevious); }
    QStringList calls;

private:
    DefaultProtocolEditor::Editor mPrevious;
};

void setUpResources()
{
    initCommonResources();
    initInstrumentResources();
}

} // namespace

TEST(DefaultProtocolSetupDialog, ImportsOnlyAProtocolOfTheTrayAndNamesWhatIsWrong)
{
    setUpResources();
    SimulatedTray tray(false, {0, 1, 2, 3});
    ScriptedDialogs dialogs;
    DefaultProtocolSetupDialog dialog(&tray.imager, nullptr);
    const QString folder = tray.home.path("protocols");
    ASSERT_TRUE(QDir().mkpath(folder));
    const ProtocolSettings white = protocolFor(4, 1);
    // Written before the table of cases, because the damaged file is made from its bytes.
    const QString good = saved(folder + "/white.ptl", white);
    // The container's header is whole; its protocol part is not.
    QByteArray damaged;
    {
        QFile file(good);
        file.open(QIODevice::ReadOnly);
        damaged = file.readAll();
        // Both tags are 17 characters long, so the file size and the position of everything else
        // stay the same. Only the lookup of the protocol part fails.
        damaged.replace("ProtocolHeaderTag", "ProtocolHeaderTaX");
    }
    struct Case
    {
        const char* name;
        QString file;
        QString error;
    };
    // The order matters: the one valid protocol comes last. Once it is imported tray 1 has a
    // default, and the earlier cases expect that tray to have none.
    const Case cases[] = {
        {"Nimbra protocol", saved(folder + "/nimbra.ptl", protocolFor(1)),
         QStringLiteral("Unable to import protocol. The protocol is not set up for a %1.").arg(kImager)},
        {"text file", written(folder + "/notes.ptl", "just some notes"),
         QStringLiteral("Unable to import protocol. The file is not a valid protocol file.")},
        {"damaged protocol part", written(folder + "/damaged.ptl", damaged),
         QStringLiteral("Unable to import protocol. The file is not a valid protocol file.")},
        {"Blue Tray protocol", saved(folder + "/blue.ptl", protocolFor(4, 2)),
         QStringLiteral("Unable to import protocol. The protocol's application is not compatible with the White "
                        "Tray.")},
        {"no application", saved(folder + "/none.ptl", protocolFor(4)),
         QStringLiteral("Unable to import protocol. The protocol's application is not compatible with the White "
                        "Tray.")},
        {"White Tray protocol", good, QString()},
    };
    for (const Case& c : cases) {
        // Drops the previous case's message, so that an empty last text in the valid case means
        // that nothing was reported.
        dialogs.clear();
        dialogs.choose(c.file);
        dialog.row(1)->browseButton->click();
        EXPECT_EQ(dialogs.lastText(), c.error) << c.name;
        EXPECT_EQ(tray.imager.hasDefaultProtocol(1), c.error.isEmpty()) << c.name;
        EXPECT_EQ(dialog.row(1)->createEditButton->text(),
                  c.error.isEmpty() ? QStringLiteral("View/Edit") : QStringLiteral("Create"))
            << c.name;
    }
    EXPECT_EQ(dialog.row(1)->appNameLabel->text(), PendrelApplication(11, 1).name());
    EXPECT_EQ(FKSettings().diskLastOpenDir(), QFileInfo(good).absolutePath());
    // The poll must still be running after six imports, five of them refused.
    EXPECT_NE(dialog.pollTimerId(), -1);
}

// A protocol imported from the root of a share that then left: the next
// Browse proposes a folder that is there, not the empty mount point.
TEST(DefaultProtocolSetupDialog, BrowseAfterTheShareLeftStartsOffItsEmptyMountPoint)
{
    SmallDisk share(256);
    // Mounting a small disk is not possible on every machine, so the test is skipped there with
    // the reason.
    if (!share.isMounted())
        GTEST_SKIP() << qPrintable(share.whyNotMounted());
    setUpResources();
    SimulatedTray tray(false, {0, 1, 2, 3});
    ScriptedDialogs dialogs;
    DefaultProtocolSetupDialog dialog(&tray.imager, nullptr);
    dialogs.choose(saved(share.path("white.ptl"), protocolFor(4, 1)));
    dialog.row(1)->browseButton->click();
    // Without a successful import from the share there would be no remembered folder on it, and
    // the second Browse would prove nothing.
    ASSERT_TRUE(tray.imager.hasDefaultProtocol(1)) << dialogs.lastText().toStdString();
    ASSERT_TRUE(share.unmount());

    // No file is queued this time; only the folder proposed to the file dialog matters.
    dialog.row(1)->browseButton->click();
    ASSERT_EQ(dialogs.fileProposals().size(), 2);
    const QString proposed = dialogs.fileProposals().last();
    // Two checks are needed. The cleaned path catches the mount point itself, even with a trailing
    // slash. The prefix test catches folders below it, and its added slash keeps a neighbour such
    // as "/mnt/a2" from matching "/mnt/a".
    EXPECT_NE(QDir::cleanPath(proposed), share.path());
    EXPECT_FALSE(proposed.startsWith(share.path() + QLatin1Char('/'))) << proposed.toStdString();
}

TEST(DefaultProtocolSetupDialog, ADefaultTheImagerDoesNotStoreIsReportedAndNotShownAsSet)
{
    setUpResources();
    TemporaryHome home;
    ScopedDeviceClock clock;
    // The imager is given a pointer to these records, so they are declared before it and outlive
    // it.
    RefusingTraySettings settings;
    settings.setTrayAvailable(0);
    PendrelImager imager(&settings);
    ScriptedDialogs dialogs;
    ScriptedEditor editor(true);
    DefaultProtocolSetupDialog dialog(&imager, nullptr);

    // The scripted editor agrees to save and supplies a fitting application, so the refusal by the
    // tray records is the only thing that can go wrong.
    dialog.row(0)->createEditButton->click();
    EXPECT_EQ(editor.calls, QStringList(QStringLiteral("4:0:1")));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("The protocol could not be stored as the default protocol for the UV "
                                                 "Tray."));
    EXPECT_EQ(dialog.row(0)->createEditButton->text(), QStringLiteral("Create"));
    EXPECT_EQ(dialog.row(0)->appNameLabel->text(), QStringLiteral("<none assigned>"));

    dialogs.clear();
    // The same refusal is reached by the import route. The protocol suits tray 0, so neither its
    // type nor its application can be the reason for the message.
    dialogs.choose(saved(home.path("uv.ptl"), protocolFor(4, 0)));
    dialog.row(0)->browseButton->click();
    EXPECT_TRUE(dialogs.lastText().startsWith(QStringLiteral("Unable to import protocol.")));
    EXPECT_FALSE(imager.hasDefaultProtocol(0));
}

TEST(DefaultProtocolSetupDialog, ShowsEachTrayAndInitialisesANewTrayAtOnce)
{
    setUpResources();
    // Only trays 0 and 2 are set up here, so row 1 must ask for its tray and stay disabled.
    SimulatedTray tray(true, {0, 2});
    ScriptedDialogs dialogs;
    ScriptedEditor editor(true);
    DefaultProtocolSetupDialog dialog(&tray.imager, nullptr);
    dialog.show();
    const QImage shot = dialog.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_LE(dialog.width(), 1366);
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("DefaultProtocolSetupDialog.png"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("%1 Default Protocol Setup : Simulation Mode").arg(kImager));
    EXPECT_EQ(dialog.row(1)->appNameLabel->text(), QStringLiteral("<insert tray to activate>"));
    EXPECT_FALSE(dialog.row(1)->browseButton->isEnabled());
    EXPECT_FALSE(dialog.row(1)->nameLabel->isEnabled());

    dialog.row(2)->createEditButton->click();
    EXPECT_EQ(dialog.row(2)->createEditButton->text(), QStringLiteral("View/Edit"));
    dialog.row(2)->createEditButton->click();
    // The first click finds no default and passes true. Its result is stored, so the second click
    // edits an existing protocol and passes false.
    EXPECT_EQ(editor.calls, QStringList({QStringLiteral("4:2:1"), QStringLiteral("4:2:0")}));

    // The White Tray goes in for the first time: its wizard runs, without a summary.
    QString wizardTitle;
    // Queued before the poll, since the wizard opens inside firePoll. The title is read before
    // next(), which is why it still says step 1 of 2.
    dialogs.work([&](QDialog& shown) {
        wizardTitle = shown.windowTitle();
        auto& wizard = static_cast<QWizard&>(shown);
        wizard.next();
        return int(QDialog::Rejected);
    });
    tray.simulator.tray = PendrelApplication::WhiteTray;
    // The timer event is delivered by hand, so the test does not have to wait for the interval.
    firePoll(&dialog, dialog.pollTimerId());
    EXPECT_EQ(dialogs.dialogRunCount(), 1);
    EXPECT_EQ(wizardTitle, QStringLiteral("%1 New Tray Found Wizard - Step 1/2").arg(kImager));
    // The id is read again, because the wizard ran in the middle of a poll and polling must be on
    // afterwards.
    EXPECT_NE(dialog.pollTimerId(), -1);
    dialog.findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
}

// The simulator's tray buttons tell the imager of the change at once, as the
// controller's polling does, so the tray is already the current one when the
// dialog looks: a tray inserted for the first time while the dialog is open
// still starts its wizard at the next look, and only then.
TEST(DefaultProtocolSetupDialog, ATrayInsertedInTheSimulatorStartsItsWizardAtTheNextLook)
{
    setUpResources();
    SimulatedTray tray(false, {PendrelApplication::UVTray});
    ScriptedDialogs dialogs;
    // shiftHeldQuery returns a reference to a shared function, so the old one is copied here and
    // assigned back at the end. The replacement keeps a Shift key held on the test machine from
    // affecting the result.
    const std::function<bool()> savedShift = PNVSimulatorDialog::shiftHeldQuery();
    PNVSimulatorDialog::shiftHeldQuery() = [] { return false; };
    tray.imager.setSimulator(&pendrelSimulatorState());
    auto simulator = std::make_unique<PNVSimulatorDialog>(&tray.imager, nullptr);
    pendrelSimulatorState().setWindow(simulator.get());

    DefaultProtocolSetupDialog dialog(&tray.imager, nullptr);
    QStringList wizards;
    const auto declineWizard = [&](QDialog& shown) {
        wizards << shown.windowTitle();
        return int(QDialog::Rejected);
    };
    // The click changes the tray in the imager straight away, and the poll then makes the dialog
    // look. The tray number doubles as the button's id in the group.
    const auto insert = [&](int trayButton) {
        simulator->trayButtons()->button(trayButton)->click();
        firePoll(&dialog, dialog.pollTimerId());
    };
    dialogs.work(declineWizard);
    insert(PendrelApplication::BlueTray);
    EXPECT_EQ(wizards, QStringList({QStringLiteral("%1 New Tray Found Wizard - Step 1/2").arg(kImager)}));
    EXPECT_EQ(tray.imager.currentTray(), int(PendrelApplication::BlueTray));
    EXPECT_NE(dialog.pollTimerId(), -1);

    // The same tray still in: no second wizard.
    firePoll(&dialog, dialog.pollTimerId());
    EXPECT_EQ(wizards.size(), 1);
    // An initialised tray starts none; the Blue Tray, not set up, does each time it goes in.
    insert(PendrelApplication::UVTray);
    EXPECT_EQ(wizards.size(), 1);
    // The first script was used up by the first wizard, so another is queued for the second one.
    dialogs.work(declineWizard);
    insert(PendrelApplication::BlueTray);
    EXPECT_EQ(wizards.size(), 2);
    // Four looks were made: Blue, Blue again, UV, Blue. Only the first and the last started a
    // wizard.
    EXPECT_EQ(dialogs.dialogRunCount(), 2);
    EXPECT_EQ(dialog.row(PendrelApplication::BlueTray)->appNameLabel->text(),
              QStringLiteral("<insert tray to activate>"));

    // The window goes first, then the shared simulator state is set back to no tray, so that later
    // tests do not start with the Blue Tray in.
    simulator.reset();
    pendrelSimulatorState().setTray(PendrelApplication::NoTray);
    PNVSimulatorDialog::shiftHeldQuery() = savedShift;
}

TEST(InstrumentSetupPNVDialog, TheSimulatedImagerShowsNoDatesAndRefusesBothResets)
{
    setUpResources();
    SimulatedTray tray(false, {1, 3});
    ScriptedDialogs dialogs;
    InstrumentSetupPNVDialog dialog(&tray.imager, nullptr);
    expectShownDialog(dialog, "Instrument Setup", {QStringLiteral("OK"), QStringLiteral("Reset")});
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lastDarkCalTimeLabel"))->text(), QStringLiteral("N/A"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("whiteFlatDateLabel"))->text(), QStringLiteral("N/A"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("serialNumberLabel"))->text(), QStringLiteral("VL-SIMULATED"));
    // The picture and label widgets are named after the tray. Trays 1 and 3 are set up and have
    // them; the UV Tray is not, so looking up its label must give null.
    EXPECT_NE(dialog.findChild<QLabel*>(QStringLiteral("TrayImage_White Tray")), nullptr);
    EXPECT_NE(dialog.findChild<QLabel*>(QStringLiteral("TrayLabel_Nimbra Tray")), nullptr);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("TrayLabel_UV Tray")), nullptr);

    // The slots are called directly, one after the other, so the two messages below come in this
    // order.
    dialog.on_resetWhiteFlatButton_clicked();
    dialog.on_resetDarkButton_clicked();
    EXPECT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(dialogs.messages().at(0).text, QStringLiteral("Flat field calibration is unavailable in simulation."));
    EXPECT_EQ(dialogs.messages().at(1).text, QStringLiteral("Dark image calibration is unavailable in simulation."));
}

TEST(InstrumentSetupPNVDialog, AskForTheWhiteTrayUntilItIsInAndACancelChangesNothing)
{
    setUpResources();
    ScriptedTray tray;
    tray.settings.setTrayAvailable(PendrelApplication::WhiteTray);
    ScriptedDialogs dialogs;
    InstrumentSetupPNVDialog dialog(tray.imager.get(), nullptr);
    // The date and the timer id are noted before the reset, as the yardstick for a cancel that
    // changes nothing.
    const QString before = dialog.findChild<QLabel*>(QStringLiteral("whiteFlatDateLabel"))->text();
    const int timer = dialog.pollTimerId();
    // The UV Tray is in: OK to the first box, Retry once, then Cancel.
    dialogs.answer(QMessageBox::Ok);
    dialogs.answer(QMessageBox::Retry);
    dialogs.answer(QMessageBox::Cancel);
    dialog.on_resetWhiteFlatButton_clicked();
    // The three boxes are the opening one, the tray prompt, and the same prompt again after Retry,
    // because the tray is still the wrong one. The hard stop protects the at(1) and at(2) lookups.
    ASSERT_EQ(dialogs.messages().size(), 3);
    const QString prompt = QStringLiteral("Please insert the White tray.\nClose the tray door and click Retry.");
    EXPECT_EQ(dialogs.messages().at(1).text, prompt);
    EXPECT_EQ(dialogs.messages().at(2).text, prompt);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("whiteFlatDateLabel"))->text(), before);
    EXPECT_FALSE(QFileInfo::exists(tray.imager->whiteFlatFilePath()));
    EXPECT_EQ(dialog.pollTimerId(), timer);
    // Cancel must also leave the dialog usable, with its buttons enabled.
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->isEnabled());
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("resetDarkButton"))->isEnabled());

    // The dark reset names the tray first; Cancel there changes nothing either.
    dialogs.clear();
    dialogs.answer(QMessageBox::Ok);
    dialogs.answer(QMessageBox::Cancel);
    dialog.on_resetDarkButton_clicked();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("Remove tray from imager.\nClose the tray door and click Retry."));
    // With no dark file on disk, the cancelled reset cannot have stored a new calibration.
    EXPECT_FALSE(QFileInfo::exists(tray.imager->darkFilePath()));
}

TEST(InstrumentSetupNMDialog, ShowsTheIdentityAndStoresTheDefaultProtocolOnlyWhenSaved)
{
    setUpResources();
    TemporaryHome home;
    NimbraImager imager;
    ScriptedDialogs dialogs;
    InstrumentSetupNMDialog dialog(&imager, nullptr, nullptr);
    expectShownDialog(dialog, "Instrument Setup", {QStringLiteral("OK"), QStringLiteral("Edit...")});
    // The two arrays are matched by index, so a label and its expected text must be added or moved
    // together.
    const char* const labels[] = {"serialNumberLabel", "cameraLabel", "firmwareLabel", "flatFieldLabel"};
    const char* const texts[] = {"VL-SIMULATED", "VL-CAM-SIMULATED", "1.0", "SIM-FLAT"};
    for (int i = 0; i < 4; ++i) {
        auto* label = dialog.findChild<QLabel*>(QLatin1String(labels[i]));
        EXPECT_EQ(label->text(), QLatin1String(texts[i])) << labels[i];
        EXPECT_EQ(label->font().family(), QStringLiteral("Courier New")) << labels[i];
    }
    {
        // The braces end this editor's life before the saving one is installed, so each takes over
        // from, and gives back to, the same earlier editor.
        ScriptedEditor leave(false);
        dialog.on_editButton_clicked();
        EXPECT_EQ(leave.calls, QStringList(QStringLiteral("1:3:0")));
        // The editor was called but returned false, so no default may have been written.
        EXPECT_FALSE(QFileInfo::exists(Imager::defaultProtocolPath()));
    }
    ScriptedEditor save(true);
    dialog.on_editButton_clicked();
    EXPECT_TRUE(QFileInfo::exists(Imager::defaultProtocolPath()));
    EXPECT_TRUE(dialogs.messages().isEmpty());

    // A default that cannot be written is reported, not lost in silence.
    QFile::remove(Imager::defaultProtocolPath());
    // A folder now stands where the file should go, so writing fails without relying on file
    // permissions. The file has to be removed first, as mkpath cannot create a folder over it.
    QDir().mkpath(Imager::defaultProtocolPath());
    dialog.on_editButton_clicked();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("The default protocol could not be saved."));
}

TEST(DefaultProtocolSetupDialog, ADamagedStoredDefaultNamesNoApplicationAndBreaksNoTrayCheck)
{
    setUpResources();
    TemporaryHome home;
    ScopedDeviceClock clock;
    ScriptedDialogs dialogs;
    // The stored protocol file was damaged behind the program's back.
    struct DamagedSettings : PendrelTraySettingsIF
    {
        DamagedSettings() : PendrelTraySettingsIF(false) {}
        ProtocolSettings readDefaultProtocol(int) const override
        {
            throw OstrelNative::Exception(QStringLiteral("Could not find MIME header: ProtocolHeaderTag"));
        }
    };
    DamagedSettings damaged;
    damaged.setTrayAvailable(0);
    // Stores a default for tray 0, so that the tray has one on record when the read fails.
    damaged.writeDefaultProtocol(0, protocolFor(4, 0));
    PendrelImager imager(&damaged);
    FakeSimulator simulator;
    simulator.tray = PendrelApplication::UVTray;
    imager.setSimulator(&simulator);
    // The tray check runs with the UV Tray in, the tray whose default is unreadable, and the
    // exception must not escape from it.
    EXPECT_NO_THROW(imager.checkTray());
    DefaultProtocolSetupDialog dialog(&imager, nullptr);
    EXPECT_EQ(dialog.row(0)->appNameLabel->text(), QStringLiteral("<none assigned>"));
    EXPECT_EQ(dialog.row(0)->createEditButton->text(), QStringLiteral("View/Edit"));
    // Editing it starts from a new protocol of the tray imager.
    ScriptedEditor editor(false);
    dialog.row(0)->createEditButton->click();
    // The first flag is 1 although the button reads View/Edit, because no stored protocol could be
    // loaded for editing.
    EXPECT_EQ(editor.calls, QStringList(QStringLiteral("4:0:1")));
}
