// A protocol of the compact tray imager from the File menu to the analysed
// scan, in simulation on the manual clock: the application is picked on the
// imaging page as a user would.
#include "ProtocolRunFixtures.h"
#include "ScopedDeviceClock.h"

#include "FileIO.h"
#include "app/DocumentWindow.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanAttribute.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "imagers/ImagerManager.h"
#include "model/Lane.h"
#include "model/LaneFrame.h"
#include "protocols/Application.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/StateMachine.h"
#include "protocols/ui/ImagingPNVStepWidget.h"
#include "protocols/ui/ProtocolStepsStack.h"
#include "protocols/ui/ProtocolWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// Triggers the entry of that name in the page's application menu.
bool pick(ImagingPNVStepWidget& page, const QString& name)
{
    // The menu is owned here, so it is deleted on both returns; the entry is triggered while it
    // still exists.
    std::unique_ptr<QMenu> menu(page.createApplicationMenu());
    for (QAction* group : menu->actions()) {
        // Names are looked for one level down, in the submenus. A top action without a submenu
        // gives an empty list and is passed over, and the text must match exactly.
        for (QAction* entry : group->menu() ? group->menu()->actions() : QList<QAction*>()) {
            if (entry->text() == name) {
                entry->trigger();
                return true;
            }
        }
    }
    return false;
}

} // namespace

TEST(TrayProtocolRuns, NewTrayProtocolRunsToAnAnalysedScanUnderUVLight)
{
    // Declared before the main window and so destroyed after it: the manual clock outlives the
    // window.
    ScopedDeviceClock clock;
    ShownMainWindow shown;
    // Written before the imager manager is created, since the manager and then the new protocol
    // are both expected to come up with type 4 without being told again.
    FKSettings().setDefaultImager(4);
    shown.window.createImagerManager();
    ImagerManager* manager = shown.window.imagerManager();
    ASSERT_EQ(manager->defaultImagerType(), 4);

    ProtocolWindow* window = newProtocol(shown);
    ASSERT_NE(window, nullptr);
    ProtocolSettings* protocol = window->protocolSettings();
    ASSERT_EQ(protocol->imagerType(), 4);

    // The window's own imaging page, shown as the user opens it.
    window->stepsStack()->showStep(ProtocolWindow::StepImaging);
    auto* imaging = qobject_cast<ImagingPNVStepWidget*>(window->stepsStack()->page(ProtocolWindow::StepImaging));
    ASSERT_NE(imaging, nullptr);
    ImagingPNVStepWidget& page = *imaging;
    ASSERT_TRUE(pick(page, QStringLiteral("Ethidium Bromide")));
    ASSERT_NE(protocol->application(), nullptr);
    EXPECT_EQ(protocol->application()->id(), 1);
    QCoreApplication::processEvents();
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shown.window.grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("tray-imaging-page.png"));
    // Detection stays on because the lane and band counts at the end depend on it; the other two
    // stages are not checked here and are switched off.
    protocol->setEnableDetection(true);
    protocol->setEnableMwAnalysis(false);
    protocol->setEnableReport(false);

    // Yes to the simulation.
    shown.dialogs.answer(QMessageBox::Yes);
    // The answer has to be queued before this call, which brings up the question. The run goes on
    // afterwards, so the test waits for its end before it reads any result.
    window->onRunClicked();
    ASSERT_TRUE(waitFor([&] { return runEnded(window); }));
    EXPECT_EQ(window->stateMachine()->threadState(), MachineIdle);

    const QList<DocumentWindow*> documents = shown.window.documentWindows();
    ASSERT_EQ(documents.size(), 1);
    ScanDataItem* document = documents[0]->document();
    const ScanImage* image = document->channelImage(0);
    ASSERT_NE(image, nullptr);
    QVariant light;
    ASSERT_TRUE(image->attribute(AttributeIlluminationMode, light));
    EXPECT_EQ(light.toString(), QStringLiteral("UV Transillumination"));
    QVariant imager;
    ASSERT_TRUE(image->attribute(AttributeImager, imager));
    // 0x2122 is the trade mark sign, given by code point so that the expected text does not depend
    // on the source file's encoding.
    EXPECT_EQ(imager.toString(), QStringLiteral("Tolvar%1 VM").arg(QChar(0x2122)));
    LaneAndBandManager* lanes = document->laneAndBandManager();
    ASSERT_EQ(lanes->laneFrameCount(), 1);
    const OstrelNative::LaneFrame* frame = lanes->laneFrame(0);
    // Lower bounds, not exact counts: a change in detection that finds a few more lanes or bands
    // still passes.
    EXPECT_GE(frame->lanes().size(), 8u);
    EXPECT_GE(bandedLanes(*frame), 8);
    // Read before the manager is released below, as this plain pointer must not be used after
    // that.
    EXPECT_FALSE(manager->isImagerOpen(4));

    shown.window.releaseImagerManager();
}
