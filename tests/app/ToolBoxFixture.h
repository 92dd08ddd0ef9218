// A main window with its Analysis Tool Box and scans of a synthetic gel that
// lane detection finds: six lanes of six bands on 800 x 600 pixels.
#pragma once

#include "ScanFiles.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "ScanDataItemIO.h"
#include "app/DocumentWindow.h"
#include "app/MainWindow.h"
#include "app/ToolBoxDock.h"
#include "document/LaneAndBandManager.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/UndoStack.h"
#include "items/GraphicsLaneFrameItem.h"
#include "settings/FKSettings.h"
#include "toolboxes/BandToolBoxWidget.h"
#include "toolboxes/LaneBandToolBoxWidget.h"
#include "toolboxes/LaneToolBoxWidget.h"
#include "toolboxes/ToolBoxSelectorWidget.h"
#include "views/ImageZoomViewWidget.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace ToolBoxTest {

// Writes a one-channel scan of the gel as folder/name.scn and returns its path.
inline QString writeGel(const QString& folder, const QString& name, uint32_t seed = 3)
{
    // Only the lane count and the seed are set, the rest stays at the options' defaults. With 800
    // pixels over 160 mm and 600 over 120 mm, one pixel is 0.2 mm both ways.
    LumistoTest::SyntheticGelOptions options;
    options.laneCount = 6;
    options.seed = seed;
    return writeGelScan(folder, name, options, 160.0f, 120.0f);
}

struct Fixture
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    // Held by pointer because a plain member would be built before the constructor's body runs,
    // and so before the defaults are written.
    std::unique_ptr<MainWindow> window;

    Fixture()
    {
        // The colour preferences exist, as after the program's start-up.
        FKSettings().initDefaults();
        window = std::make_unique<MainWindow>();
        window->resize(1200, 860);
        window->show();
        QApplication::processEvents();
    }

    ~Fixture()
    {
        // Whatever is still open closes without questions.
        for (int i = 0; i < 8; ++i)
            dialogs.answer(QMessageBox::No);
        // The answers are queued before this call because the questions come while the windows
        // close; eight of them cover up to eight questions.
        window->mdiArea()->closeAllSubWindows();
        window.reset();
    }

    // The name becomes the file name in the fixture's folder, so two scans in one test need
    // different names.
    DocumentWindow* open(const QString& name, uint32_t seed = 3)
    {
        window->processCommandLineParameters(writeGel(dir.path(), name, seed));
        QApplication::processEvents();
        return window->activeDocumentWindow();
    }

    // Compares the inner widget of each subwindow, since the area activates the wrapper and not
    // the document window. A document outside the area changes nothing.
    void activate(DocumentWindow* document)
    {
        for (QMdiSubWindow* sub : window->mdiArea()->subWindowList()) {
            if (sub->widget() == document)
                window->mdiArea()->setActiveSubWindow(sub);
        }
        QApplication::processEvents();
    }

    // Call it only while a subwindow is active. The No is queued first because the question comes
    // during close().
    void closeActive()
    {
        dialogs.answer(QMessageBox::No);
        window->mdiArea()->activeSubWindow()->close();
        QApplication::processEvents();
    }

    ToolBoxDock* dock() const { return window->toolBoxDock(); }
    // The cast is unchecked, so index 1 must stay the lane and band tool box. lanes() and bands()
    // go through here, and chooseLaneAndBands() clicks the selector button of the same index.
    LaneBandToolBoxWidget* laneBand() const { return static_cast<LaneBandToolBoxWidget*>(dock()->toolBox(1)); }
    LaneToolBoxWidget* lanes() const { return laneBand()->laneToolBox(); }
    BandToolBoxWidget* bands() const { return laneBand()->bandToolBox(); }

    // The user opens "Lane and Bands" on the selector.
    void chooseLaneAndBands()
    {
        QTest::mouseClick(dock()->selector()->toolButton(1), Qt::LeftButton);
        QApplication::processEvents();
    }

    void showBandsTab()
    {
        laneBand()->tabBar()->setCurrentIndex(1);
        QApplication::processEvents();
    }

    // items() lists from the top of the stack down, so the topmost of several frames is returned,
    // and null when there is none.
    static GraphicsLaneFrameItem* frameItem(DocumentWindow* document)
    {
        for (QGraphicsItem* item : document->zoomView()->scene()->items()) {
            if (item->type() == GraphicsLaneFrameItem::Type)
                return static_cast<GraphicsLaneFrameItem*>(item);
        }
        return nullptr;
    }

    static int toolMode(DocumentWindow* document)
    {
        GraphicsLaneFrameItem* item = frameItem(document);
        return item ? item->toolMode() : -1;
    }

    // Sums over the lanes of all frames: one frame of six lanes with six bands each gives 36, no
    // frame gives 0.
    static int bandCount(DocumentWindow* document)
    {
        LaneAndBandManager* manager = document->document()->laneAndBandManager();
        int count = 0;
        for (int i = 0; i < manager->laneFrameCount(); ++i) {
            for (const auto& lane : manager->laneFrame(i)->lanes())
                count += static_cast<int>(lane->bands().size());
        }
        return count;
    }
};

} // namespace ToolBoxTest
