// Helpers of the scene-item and mouse-tool tests: the shared fake main window
// (it records which Edit actions the tools enable), and a document shown 1:1
// in a zoom view that the document's controllers know.
#pragma once

#include "document/ScanDataItem.h"
#include "settings/FKSettings.h"
#include "views/ImageZoomViewWidget.h"

#include "../document/DocumentFixtures.h"
#include "../views/ViewTestTools.h"
#include "FakeApplicationWindow.h"
#include "TemporaryHome.h"

#include <QApplication>

#include <memory>

namespace ItemTest {

using RecordingWindow = LumistoTest::FakeApplicationWindow;

// A synthetic gel shown 1:1 in a zoom view whose scene the document knows.
struct DocumentView
{
    explicit DocumentView(int width = 400, int height = 300)
    {
        FKSettings().initDefaults();
        LumistoTest::SyntheticGelOptions options;
        options.width = width;
        options.height = height;
        options.laneCount = 4;
        options.seed = 5;
        document = LumistoTest::documentOnGel(options, 80.0f, 60.0f);
        view = std::make_unique<ImageZoomViewWidget>();
        view->showChannel(*document, 0);
        ViewTest::setViewportSize(*view, QSize(width + 40, height + 40));
        view->setZoom(1.0);
        view->centerOnPoint(QPointF(width / 2.0, height / 2.0), false);
        view->graphicsScene()->applicationWindow = &window;
        document->attachScene(view->graphicsScene());
    }

    ~DocumentView()
    {
        view.reset();
        document.reset();
    }

    QWidget* viewport() const { return view->viewport(); }
    QPoint at(const QPointF& scenePoint) const { return view->mapFromScene(scenePoint); }

    // Press, moves in steps and a release at view points; then the queued reports are answered.
    void drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int steps = 4)
    {
        ViewTest::press(viewport(), from, Qt::LeftButton, modifiers);
        for (int step = 1; step <= steps; ++step)
            ViewTest::move(viewport(), from + (to - from) * step / steps, Qt::LeftButton, modifiers);
        ViewTest::release(viewport(), to, Qt::LeftButton, modifiers);
        QApplication::processEvents();
    }

    void click(const QPoint& where, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ViewTest::press(viewport(), where, Qt::LeftButton, modifiers);
        ViewTest::release(viewport(), where, Qt::LeftButton, modifiers);
        QApplication::processEvents();
    }

    TemporaryHome home;
    RecordingWindow window;
    std::unique_ptr<ScanDataItem> document;
    std::unique_ptr<ImageZoomViewWidget> view;
};

} // namespace ItemTest
