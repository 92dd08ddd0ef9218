// A protocol run from the File menu to the analysed scan, with the simulated
// Nimbra imager on the manual clock, and the protocol file commands.
#include "ProtocolRunFixtures.h"
#include "ScopedDeviceClock.h"

#include "FileIO.h"
#include "app/DocumentWindow.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "imagers/ImagerManager.h"
#include "model/Band.h"
#include "model/Lane.h"
#include "model/LaneFrame.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/StateMachine.h"
#include "protocols/StateProgressUpdate.h"
#include "protocols/ui/ProtocolWindow.h"
#include "protocols/ui/RunStatusWidget.h"
#include "settings/DeveloperMode.h"
#include "settings/ProtocolPrefSettings.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

// Returns the status of the first record of type 1, the type these tests make the default imager.
// The result is -1 when the list has no such record, so a comparison with 0 fails for a missing
// imager as well as for one in another state.
int nimbraStatus(ImagerManager* manager)
{
    for (const ImagerStatusRecord& record : manager->imagerStatusList()) {
        if (record.type == 1)
            return record.status;
    }
    return -1;
}

} // namespace

// Drives one simulated run from a new protocol to the document it opens, then checks the outcome
// from the outside in: machine state, dialogs raised, document, lane frame, ladder sizes, weights
// of the other bands, and last the imager's release.
TEST(ProtocolRuns, NewNimbraProtocolRunsToAnAnalysedScan)
{
    NimbraOffered offered;
    ScopedDeviceClock clock;
    ShownMainWindow shown;
    ProtocolPrefSettings naming;
    // With the user name, date and time switched off, the prefix alone makes up the scan's name,
    // so the document can be compared with the fixed text "Gel run" on whatever day the test runs.
    naming.addPrefix = true;
    naming.namePrefix = QStringLiteral("Gel run");
    naming.addUserName = false;
    naming.addDate = false;
    naming.addTime = false;
    {
        FKSettings settings;
        naming.save(settings);
        // The settings are stored before createImagerManager() is called; the check that follows
        // expects the new manager to report this default type.
        settings.setDefaultImager(1);
    }
    shown.window.createImagerManager();
    ImagerManager* manager = shown.window.imagerManager();
    ASSERT_EQ(manager->defaultImagerType(), 1);

    ProtocolWindow* window = newProtocol(shown);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->fileName().startsWith(QStringLiteral("Protocol")));
    EXPECT_EQ(window->windowTitle(), window->fileName() + QStringLiteral(" - Vostrin Nimbra%1 Imager").arg(QChar(0x2122)));
    ProtocolSettings* protocol = window->protocolSettings();
    protocol->setEnableDetection(true);
    protocol->setEnableMwAnalysis(true);
    protocol->setEnableReport(false);

    // Yes to the simulation.
    shown.dialogs.answer(QMessageBox::Yes);
    window->onRunClicked();
    // A picture of the run window once imaging has shown its first frame.
    QImage imaging;
    int imagingRecords = 0;
    QObject::connect(window->stateMachine(), &StateMachine::updateProgress, window, [&] {
        // Because && stops at the first false part, only reports of kind 2 raise the counter, and
        // it equals 3 just once. With reports of kinds 1, 2, 2, 0, 2 the picture is taken at the
        // fifth, and later imaging reports leave it alone.
        if (window->stateMachine()->currentStateKind() == 2 && ++imagingRecords == 3)
            imaging = shown.window.grab().toImage();
    });
    ASSERT_TRUE(waitFor([&] { return runEnded(window); }));
    EXPECT_EQ(window->stateMachine()->threadState(), MachineIdle);
    // Nothing but the lambda assigns this image, so a null one means that fewer than three imaging
    // reports arrived or that the grab failed.
    EXPECT_FALSE(imaging.isNull());
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        imaging.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("protocol-imaging.png"));
    // Questions belong to a normal run, as the one about the simulation does; a message of another
    // kind fails the test and prints its text.
    for (const auto& message : shown.dialogs.messages())
        EXPECT_EQ(message.kind, DialogHandler::MessageKind::Question) << message.text.toStdString();

    const QList<DocumentWindow*> documents = shown.window.documentWindows();
    ASSERT_EQ(documents.size(), 1);
    ScanDataItem* document = documents[0]->document();
    EXPECT_EQ(document->name(), QStringLiteral("Gel run"));
    LaneAndBandManager* lanes = document->laneAndBandManager();
    ASSERT_EQ(lanes->laneFrameCount(), 1);
    const OstrelNative::LaneFrame* frame = lanes->laneFrame(0);
    EXPECT_GE(frame->lanes().size(), 8u);
    EXPECT_GE(bandedLanes(*frame), 8);
    // The ladder in the first lane carries the standard's sizes from the
    // top, and the bands of the other lanes got weights.
    const auto& ladder = frame->lanes().front()->bands();
    const double sizes[] = {250, 150, 100, 75, 50, 37, 25, 20};
    // The loop indexes the array of eight sizes by band position, so the counts have to agree
    // first; a ninth band would read past its end.
    ASSERT_EQ(ladder.size(), std::size(sizes));
    for (size_t i = 0; i < ladder.size(); ++i) {
        EXPECT_TRUE(ladder[i]->isStandardBand()) << i;
        // The tolerance is five percent of each size: 250 accepts 237.5 to 262.5, and 25 accepts
        // 23.75 to 26.25 while 20 ends at 21. No two of these ranges meet, so a ladder assigned
        // one step off fails.
        EXPECT_NEAR(ladder[i]->mwValue(), sizes[i], sizes[i] * 0.05) << i;
    }
    int weighed = 0;
    for (const auto& lane : frame->lanes())
        for (const auto& band : lane->bands())
            weighed += band->mwValue() > 0.0 ? 1 : 0;
    // The eight ladder bands are counted as well, so a total above 20 needs at least 13 weighed
    // bands in the other lanes.
    EXPECT_GT(weighed, 20);

    // The imager went back to the manager; the window edits again.
    EXPECT_EQ(nimbraStatus(manager), 0);
    EXPECT_FALSE(window->isRunning());

    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shown.window.grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("protocol-run.png"));
    window->setSaved();
    shown.window.releaseImagerManager();
}

// Uses one window for two runs and stops each from within a progress report. The second pass also
// shows that a stopped run leaves the window and the imager ready to start again.
TEST(ProtocolRuns, StoppedRunsOpenNothingAndReleaseTheImager)
{
    NimbraOffered offered;
    ScopedDeviceClock clock;
    ShownMainWindow shown;
    FKSettings().setDefaultImager(1);
    shown.window.createImagerManager();
    ImagerManager* manager = shown.window.imagerManager();
    ProtocolWindow* window = newProtocol(shown);
    ASSERT_NE(window, nullptr);
    window->protocolSettings()->setEnableReport(false);

    // The run stops at the first state it reaches and at the imaging state.
    for (int kind : {0, 2}) {
        SCOPED_TRACE(kind);
        // Each run asks its question anew, so each pass supplies its own Yes.
        shown.dialogs.answer(QMessageBox::Yes);
        window->onRunClicked();
        ASSERT_NE(window->stateMachine(), nullptr);
        StateMachine* machine = window->stateMachine();
        bool stopped = false;
        // The direct connection runs the lambda inside the signal's emission, so the kind it reads
        // belongs to the state that is reporting. A queued call could come after the machine had
        // moved on and miss a short state.
        QObject::connect(machine, &StateMachine::updateProgress, window, [&, machine, kind] {
            // The flag limits the stop to one call, even if the same kind reports again before the
            // machine has ended.
            if (!stopped && machine->currentStateKind() == kind) {
                stopped = true;
                machine->stopMachine();
            }
        }, Qt::DirectConnection);
        ASSERT_TRUE(waitFor([&] { return runEnded(window); }));
        // Tells a run that was stopped here from one that ended without ever reporting the wanted
        // kind.
        EXPECT_TRUE(stopped);
        // A stopped machine stays at MachineStopped, whereas the completed run in the test above
        // ends at MachineIdle.
        EXPECT_EQ(machine->threadState(), MachineStopped);
        EXPECT_TRUE(shown.window.documentWindows().isEmpty());
        EXPECT_EQ(window->resultDocument(), nullptr);
        EXPECT_EQ(nimbraStatus(manager), 0);
    }
    window->setSaved();
    shown.window.releaseImagerManager();
}

// Saves one protocol three times into the same folder: under a free name, then twice under a name
// whose final file exists, once refused and once confirmed. File sizes show which files were
// written.
TEST(ProtocolRuns, ANameWithAnotherExtensionAsksBeforeTheProtocolFileIsReplaced)
{
    NimbraOffered offered;
    ShownMainWindow shown;
    FKSettings().setDefaultImager(1);
    shown.window.createImagerManager();
    ProtocolWindow* window = newProtocol(shown);
    ASSERT_NE(window, nullptr);
    const QDir folder(shown.dir.path());
    // A version number is part of the name: the dialog gives "Monday.v2.ptl",
    // and the unrelated "Monday.v2" is neither asked about nor touched.
    {
        QFile unrelated(folder.filePath(QStringLiteral("Monday.v2")));
        ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
        unrelated.write("csv");
    }
    shown.dialogs.choose(folder.filePath(QStringLiteral("Monday.v2")));
    EXPECT_TRUE(shown.window.fileIO()->saveProtocolAs(window));
    EXPECT_TRUE(shown.dialogs.messages().isEmpty()) << shown.dialogs.lastText().toStdString();
    EXPECT_EQ(window->filePath(), folder.filePath(QStringLiteral("Monday.v2.ptl")));
    // Still the three bytes of "csv"; a save to the bare name from the dialog would have changed
    // the size.
    EXPECT_EQ(QFileInfo(folder.filePath(QStringLiteral("Monday.v2"))).size(), 3);

    // "Monday.PTL" keeps its extension in the dialog, which asked about that
    // name; the protocol is written as "Monday.PTL.ptl", which is asked about.
    const QString written = folder.filePath(QStringLiteral("Monday.PTL.ptl"));
    {
        QFile old(written);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old protocol");
    }
    shown.dialogs.choose(folder.filePath(QStringLiteral("Monday.PTL")));
    shown.dialogs.answer(QMessageBox::No);
    EXPECT_FALSE(shown.window.fileIO()->saveProtocolAs(window));
    // The count covers the whole test so far, and the first save raised no message, so this one is
    // the question about replacing the file.
    ASSERT_EQ(shown.dialogs.messages().size(), 1);
    EXPECT_EQ(shown.dialogs.messages()[0].title, QStringLiteral("Save As"));
    EXPECT_EQ(shown.dialogs.lastText(),
              QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(written)));
    // "old protocol" is 12 bytes long, so the unchanged size shows that No left the file as it
    // was. After Yes the size must exceed 12.
    EXPECT_EQ(QFileInfo(written).size(), 12);

    shown.dialogs.choose(folder.filePath(QStringLiteral("Monday.PTL")));
    shown.dialogs.answer(QMessageBox::Yes);
    EXPECT_TRUE(shown.window.fileIO()->saveProtocolAs(window));
    EXPECT_EQ(window->filePath(), written);
    EXPECT_GT(QFileInfo(written).size(), 12);
    window->setSaved();
    shown.window.releaseImagerManager();
}

// Follows one protocol through its life: edited, saved by the menu action, changed again, kept
// open by Cancel, closed by No, and read back from the file.
TEST(ProtocolRuns, SavedProtocolOpensEqualAndClosingAsksToSave)
{
    NimbraOffered offered;
    ShownMainWindow shown;
    FKSettings().setDefaultImager(1);
    shown.window.createImagerManager();
    ProtocolWindow* window = newProtocol(shown);
    ASSERT_NE(window, nullptr);
    window->protocolSettings()->setBandSensitivity(81);
    window->protocolSettings()->setReportTitle(QStringLiteral("Blot of Monday"));
    EXPECT_TRUE(window->isModified());

    const QString path = QDir(shown.dir.path()).filePath(QStringLiteral("Monday"));
    shown.dialogs.choose(path);
    // The window has no file yet, so Save needs the name given to the scripted dialog, and ".ptl"
    // is added to it.
    shown.window.findChild<QAction*>(QStringLiteral("actionSave"))->trigger();
    const QString written = path + QStringLiteral(".ptl");
    ASSERT_TRUE(QFileInfo::exists(written));
    EXPECT_FALSE(window->isModified());
    EXPECT_EQ(window->filePath(), written);
    EXPECT_EQ(shown.window.fileIO()->recentProtocolList(), QStringList{written});
    // This is a copy, because the window's own settings change below and the window itself is
    // deleted before the comparison.
    const ProtocolSettings saved = *window->protocolSettings();

    // Closing a modified window asks; Cancel keeps it open.
    window->protocolSettings()->setBandSensitivity(20);
    // Earlier messages are dropped so that the count of one below covers the closing question
    // alone.
    shown.dialogs.clear();
    shown.dialogs.answer(QMessageBox::Cancel);
    // A QPointer turns null when its object is deleted, so it can tell whether the window survived
    // without touching a pointer that may dangle.
    QPointer<ProtocolWindow> guard(window);
    window->close();
    QCoreApplication::processEvents();
    ASSERT_FALSE(guard.isNull());
    ASSERT_EQ(shown.dialogs.messages().size(), 1);
    EXPECT_EQ(shown.dialogs.messages()[0].title, QStringLiteral("Save Protocol"));
    EXPECT_EQ(shown.dialogs.messages()[0].text, QStringLiteral("Do you want to save changes in Monday.ptl?"));
    // No closes it without saving.
    shown.dialogs.answer(QMessageBox::No);
    window->close();
    // The closed window is deleted by a posted DeferredDelete event, which is delivered here
    // explicitly because no event loop is running to do it. Without this the guard would still be
    // set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(guard.isNull());
    EXPECT_TRUE(shown.window.fileIO()->protocolWindows().isEmpty());

    // The file opens equal to what was saved.
    ASSERT_TRUE(shown.window.fileIO()->openFile(written));
    const QList<ProtocolWindow*> windows = shown.window.fileIO()->protocolWindows();
    ASSERT_EQ(windows.size(), 1);
    // The copy holds a sensitivity of 81; a file that had taken up the discarded 20 would not
    // compare equal.
    EXPECT_TRUE(windows[0]->protocolSettings()->equals(saved));
    EXPECT_FALSE(windows[0]->isModified());
    // Opening it again brings the same window forward.
    shown.dialogs.clear();
    EXPECT_TRUE(shown.window.fileIO()->openFile(written));
    EXPECT_EQ(shown.window.fileIO()->protocolWindows().size(), 1);
    EXPECT_EQ(shown.dialogs.lastText(), QStringLiteral("Protocol already open.\n\n%1").arg(written));
    windows[0]->setSaved();
    shown.window.releaseImagerManager();
}
