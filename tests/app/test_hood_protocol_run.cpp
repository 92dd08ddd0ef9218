// A protocol of the hood imager from the File menu to the analysed scan, in
// simulation on the manual clock, with the protocol's own defaults and the
// first built-in application.
#include "ProtocolRunFixtures.h"
#include "ScopedDeviceClock.h"

#include "app/DocumentWindow.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanAttribute.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "imagers/ImagerManager.h"
#include "imagers/TolvarImager.h"
#include "protocols/Application.h"
#include "protocols/ProtocolSettings.h"

#include <QDir>

#include <gtest/gtest.h>

// Drives one run through the window the way a user would: the protocol is set up, Run is clicked,
// the simulation question is answered, and the scan that the run opens is examined for its imager
// name, lanes and bands.
TEST(HoodProtocolRuns, NewKqProtocolRunsInSimulationToAnAnalysedScan)
{
    // Declared before the window, so it is destroyed after it, and the manual clock outlasts
    // whatever the window still holds of the run.
    ScopedDeviceClock clock;
    ShownMainWindow shown;
    // Set before the manager is created: both the manager's default type and the new protocol's
    // imager type are expected to follow it.
    FKSettings().setDefaultImager(2);
    shown.window.createImagerManager();
    ImagerManager* manager = shown.window.imagerManager();
    ASSERT_EQ(manager->defaultImagerType(), 2);

    ProtocolWindow* window = newProtocol(shown);
    ASSERT_NE(window, nullptr);
    ProtocolSettings* protocol = window->protocolSettings();
    ASSERT_EQ(protocol->imagerType(), 2);
    // The hood's imaging page picks the first nucleic acid gel application.
    auto* hood = dynamic_cast<TolvarImager*>(manager->imager(2));
    // The cast gives null if imager 2 is of another class, so the test stops here before it is
    // used.
    ASSERT_NE(hood, nullptr);
    protocol->setApplication(hood->application(0, 0));
    ASSERT_NE(protocol->application(), nullptr);
    protocol->setEnableDetection(true);
    protocol->setEnableMwAnalysis(false);
    protocol->setEnableReport(false);

    // The answer has to be ready before the click, because the question is asked inside
    // onRunClicked().
    shown.dialogs.answer(QMessageBox::Yes);
    window->onRunClicked();
    const QString tm(QChar(0x2122));
    // The size is tested first, since first() must not be called on an empty list. One arg() call
    // fills both %1 places with the trade mark sign.
    EXPECT_TRUE(shown.dialogs.messages().size() >= 1 &&
                shown.dialogs.messages().first().text ==
                    QStringLiteral("<p>A Tolvar%1 KQ+ was not found.<p>Do you wish to run the Tolvar%1 KQ+ simulation?")
                        .arg(tm))
        << shown.dialogs.lastText().toStdString();
    ASSERT_TRUE(waitFor([&] { return runEnded(window); }));
    // That the run ended does not say how, so the state is checked too, and the last dialog text
    // is printed if it is wrong.
    EXPECT_EQ(window->stateMachine()->threadState(), MachineIdle) << shown.dialogs.lastText().toStdString();

    const QList<DocumentWindow*> documents = shown.window.documentWindows();
    ASSERT_EQ(documents.size(), 1);
    ScanDataItem* document = documents[0]->document();
    const ScanImage* image = document->channelImage(0);
    ASSERT_NE(image, nullptr);
    QVariant imager;
    ASSERT_TRUE(image->attribute(AttributeImager, imager));
    EXPECT_EQ(imager.toString(), QStringLiteral("Tolvar%1 KQ+").arg(tm));
    LaneAndBandManager* lanes = document->laneAndBandManager();
    ASSERT_EQ(lanes->laneFrameCount(), 1);
    const OstrelNative::LaneFrame* frame = lanes->laneFrame(0);
    // Lower bounds, not exact counts: more than six lanes, or more than six with bands, also pass.
    EXPECT_GE(frame->lanes().size(), 6u);
    EXPECT_GE(bandedLanes(*frame), 6);
    EXPECT_FALSE(manager->isImagerOpen(2));
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shown.window.grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("hood-run-scan.png"));

    shown.window.releaseImagerManager();
}

TEST(HoodProtocolRuns, ChemiSeriesOffersEachImageAsANamedCandidate)
{
    ScopedDeviceClock clock;
    ShownMainWindow shown;
    FKSettings().setDefaultImager(3);
    shown.window.createImagerManager();
    ImagerManager* manager = shown.window.imagerManager();
    ProtocolWindow* window = newProtocol(shown);
    ASSERT_NE(window, nullptr);
    ProtocolSettings* protocol = window->protocolSettings();
    auto* hood = dynamic_cast<TolvarImager*>(manager->imager(3));
    ASSERT_NE(hood, nullptr);
    // release() gives up the test's ownership, so nothing here deletes the application afterwards.
    protocol->setApplication(hood->builtInApplication(TolvarImager::kChemiApplicationId).release());
    protocol->setExposureMode(2);
    protocol->setFirstImageTime(10);
    protocol->setLastImageTime(60);
    // Six images from 10 to 60 seconds lie (60 - 10) / (6 - 1) = 10 seconds apart, which gives the
    // times expected below.
    protocol->setSamImageCount(6);
    protocol->setEnableReport(false);

    shown.dialogs.answer(QMessageBox::Yes);
    window->onRunClicked();
    // Waits for the candidates and not for the end of the run, which is still waiting for a
    // choice.
    ASSERT_TRUE(waitFor([&] { return window->samDocuments().size() == 6; }));
    QStringList names;
    for (ScanDataItem* candidate : window->samDocuments())
        names << candidate->name();
    // The part before the first underscore is taken from the first candidate, so the comparison
    // also proves that all six share it and come in order of exposure.
    const QString result = names.first().section('_', 0, 0);
    QStringList expected;
    for (const char* seconds : {"10.0", "20.0", "30.0", "40.0", "50.0", "60.0"})
        expected << QStringLiteral("%1_Exposure_%2sec").arg(result, QLatin1String(seconds));
    EXPECT_EQ(names, expected);

    // Stopping while the user still chooses opens nothing.
    window->stateMachine()->stopMachine();
    // The checks below hold only once the stopped run has ended.
    ASSERT_TRUE(waitFor([&] { return runEnded(window); }));
    EXPECT_TRUE(window->samDocuments().isEmpty());
    EXPECT_TRUE(shown.window.documentWindows().isEmpty());
    EXPECT_FALSE(manager->isImagerOpen(3));
    shown.window.releaseImagerManager();
}

TEST(HoodProtocolRuns, ASeriesOfOneImageIsRefusedAtRun)
{
    ShownMainWindow shown;
    FKSettings().setDefaultImager(3);
    shown.window.createImagerManager();
    ProtocolWindow* window = newProtocol(shown);
    ASSERT_NE(window, nullptr);
    ProtocolSettings* protocol = window->protocolSettings();
    auto* hood = dynamic_cast<TolvarImager*>(shown.window.imagerManager()->imager(3));
    protocol->setApplication(hood->builtInApplication(TolvarImager::kChemiApplicationId).release());
    protocol->setExposureMode(2);
    protocol->setFirstImageTime(10);
    protocol->setLastImageTime(60);
    // Mode and times are those that run above with six images; here the count is one.
    protocol->setSamImageCount(1);
    window->onRunClicked();
    EXPECT_EQ(shown.dialogs.lastText(),
              QStringLiteral("You need to setup the Signal Accumulation Mode before the protocol can be run."));
    // A refused click leaves no state machine behind, so there is no run to wait for or stop.
    EXPECT_EQ(window->stateMachine(), nullptr);
    shown.window.releaseImagerManager();
}
