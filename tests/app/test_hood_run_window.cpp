// A signal accumulation run on the simulated Brannoc KQT+ from the File
// menu, on the manual clock: the series becomes a list of candidates, the
// user saves them all, picks the second and gets that one image as the scan.
#include "ProtocolRunFixtures.h"
#include "ScopedDeviceClock.h"

#include "app/DocumentWindow.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "imagers/ImagerManager.h"
#include "protocols/Application.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/TolvarSettingsAccessorIF.h"
#include "protocols/ui/PositionControlWidget.h"
#include "protocols/ui/RunControlWidget.h"
#include "protocols/ui/RunPositionWidget.h"
#include "protocols/ui/RunSamListWidget.h"
#include "protocols/ui/RunStatusWidget.h"
#include "protocols/ui/SamControlWidget.h"
#include "views/ImageZoomViewWidget.h"

#include <QDir>
#include <QGraphicsScene>
#include <QLabel>
#include <QSlider>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

// The run stops twice for the user: the question about the simulation comes first, then the list
// of six candidates holds the run until Continue is clicked. The test drives both from outside and
// waits on conditions in between, because the series is taken while events are processed.
TEST(HoodRunWindow, AccumulationSeriesPickTheSecondImage)
{
    // Declared before the window, so it is destroyed after it: locals go in reverse order, and the
    // device clock outlasts everything the window runs on it.
    ScopedDeviceClock clock;
    ShownMainWindow shown;
    // The default imager has to be in the settings before the manager is created; the check below
    // reads it back from the manager.
    FKSettings().setDefaultImager(3);
    shown.window.createImagerManager();
    ImagerManager* manager = shown.window.imagerManager();
    ASSERT_EQ(manager->defaultImagerType(), 3);

    ProtocolWindow* window = newProtocol(shown);
    ASSERT_NE(window, nullptr);
    auto* hood = dynamic_cast<TolvarSettingsAccessorIF*>(manager->imagerSettings(3));
    ASSERT_NE(hood, nullptr);
    // indexOf gives -1 when the name is missing. The assertion stops the test before -1 is used as
    // an application index.
    const int chemi = hood->applicationNames(2).indexOf(QStringLiteral("Chemi"));
    ASSERT_GE(chemi, 0);
    ProtocolSettings* protocol = window->protocolSettings();
    protocol->setApplication(hood->application(2, chemi));
    protocol->setExposureMode(2);
    // Six images from 10 to 60 seconds lie (60 - 10) / (6 - 1) = 10 seconds apart, so the second
    // is 20.0 and the sixth 60.0, as the names checked below say.
    protocol->setFirstImageTime(10);
    protocol->setLastImageTime(60);
    protocol->setSamImageCount(6);
    protocol->setEnableDetection(false);
    protocol->setEnableMwAnalysis(false);
    protocol->setEnableReport(false);

    // The answer is queued before the click, since the question comes up while the run is being
    // started and nobody is there to answer it.
    shown.dialogs.answer(QMessageBox::Yes); // the simulation
    window->onRunClicked();
    ASSERT_TRUE(waitFor([&] { return window->samDocuments().size() == 6; }));
    const QString result = window->resultName();
    // A QPointer turns null when its object is deleted. That lets the end of the test tell which
    // candidates survived without touching a dead pointer.
    QList<QPointer<ScanDataItem>> candidates;
    for (ScanDataItem* document : window->samDocuments())
        candidates.append(document);
    EXPECT_EQ(candidates.at(1)->name(), result + QStringLiteral("_Exposure_20.0sec"));
    EXPECT_EQ(candidates.at(5)->name(), result + QStringLiteral("_Exposure_60.0sec"));
    RunSamListWidget* list = window->runStatus()->samList();
    ASSERT_NE(list, nullptr);
    // The list is waited for apart from the documents, so the test does not depend on both being
    // filled in the same turn of the event loop.
    ASSERT_TRUE(waitFor([&] { return list->list()->count() == 6; }));

    // Save All into a folder of the user's choice.
    const QString folder = shown.dir.filePath(QStringLiteral("series"));
    ASSERT_TRUE(QDir().mkpath(folder));
    shown.dialogs.choose(folder);
    list->saveAllImages();
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.scn")}, QDir::Files).size(), 6);

    // Rows count from zero and match the order of the candidates, so row 1 is the 20 second image.
    list->list()->setCurrentRow(1);
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shown.window.grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("hood-accumulation.png"));
    window->runControl()->samControl()->continueButton()->click();
    ASSERT_TRUE(waitFor([&] { return runEnded(window); }));
    EXPECT_EQ(window->stateMachine()->threadState(), MachineIdle);

    const QList<DocumentWindow*> documents = shown.window.documentWindows();
    ASSERT_EQ(documents.size(), 1);
    ScanDataItem* document = documents[0]->document();
    // Compares addresses: the opened document is the chosen candidate itself, not a copy with the
    // same name.
    EXPECT_EQ(document, candidates.at(1).data());
    EXPECT_EQ(document->name(), result + QStringLiteral("_Exposure_20.0sec"));
    QVariant exposure;
    ASSERT_TRUE(document->channelImage(0)->attribute(2, exposure));
    EXPECT_DOUBLE_EQ(exposure.toDouble(), 20.0);
    // The chosen candidate must be alive and the other five deleted, so isNull() is expected for
    // each index but 1.
    for (int i = 0; i < candidates.size(); ++i)
        EXPECT_EQ(candidates.at(i).isNull(), i != 1) << i;

    window->setSaved();
    shown.window.releaseImagerManager();
}

TEST(HoodRunWindow, PositionGelWithTheLiveViewAndTheCameraZoom)
{
    ShownMainWindow shown;
    FKSettings().setDefaultImager(2);
    FKSettings().setShowAlignmentGrid(true);
    shown.window.createImagerManager();
    ImagerManager* manager = shown.window.imagerManager();
    ProtocolWindow* window = newProtocol(shown);
    ASSERT_NE(window, nullptr);
    auto* hood = dynamic_cast<TolvarSettingsAccessorIF*>(manager->imagerSettings(2));
    ASSERT_NE(hood, nullptr);
    ProtocolSettings* protocol = window->protocolSettings();
    protocol->setApplication(hood->application(0, 0));
    protocol->setGelId(4);
    // The slider holds the width in tenths: 21.0 stands at 210. One click on zoom in takes off 5,
    // which gives 205 and a width of 20.5.
    protocol->setImageAreaWidth(21.0f);
    protocol->setExposureMode(1);
    protocol->setExposureTime(0.1);
    protocol->setEnableDetection(false);
    protocol->setEnableMwAnalysis(false);
    protocol->setEnableReport(false);

    shown.dialogs.answer(QMessageBox::Yes); // the simulation
    window->onPosClicked();
    // The live picture arrives after onPosClicked() has returned, so the page and its labels are
    // checked once the view has an image.
    ASSERT_TRUE(waitFor([&] { return window->previewView()->hasImage(); }));
    EXPECT_EQ(window->runControl()->currentPage(), RunControlWidget::PositionControls);
    RunPositionWidget* zoom = window->runStatus()->positionPage();
    EXPECT_EQ(zoom->slider()->value(), 210);
    EXPECT_EQ(zoom->widthLabel()->text(), QStringLiteral("21.0"));
    EXPECT_EQ(zoom->heightLabel()->text(), QStringLiteral("15.7"));
    // The alignment grid lies over the live picture.
    EXPECT_EQ(window->previewView()->scene()->items().size(), 8);

    zoom->zoomInButton()->click();
    EXPECT_EQ(zoom->slider()->value(), 205);
    // Zooming by hand also moves the gel id from the 4 set above to 1, so the width no longer
    // belongs to the gel chosen before.
    EXPECT_EQ(protocol->gelId(), 1);
    EXPECT_FLOAT_EQ(protocol->imageAreaWidth(), 20.5f);
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shown.window.grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("hood-positioning.png"));

    window->runControl()->positionControl()->runButton()->click();
    ASSERT_TRUE(waitFor([&] { return runEnded(window); }));
    EXPECT_EQ(window->stateMachine()->threadState(), MachineIdle);
    EXPECT_EQ(shown.window.documentWindows().size(), 1);
    // The zoomed width must outlast the run; a run that put back the 21.0 set at the start would
    // fail here.
    EXPECT_FLOAT_EQ(protocol->imageAreaWidth(), 20.5f);
    window->setSaved();
    shown.window.releaseImagerManager();
}
