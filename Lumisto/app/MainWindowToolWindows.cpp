// The main window's View menu: the Image Overview and Image Transform tool
// windows, each opened by a checkable action, at most one of each, placed
// where the last one was closed.
#include "app/MainWindow.h"

#include "app/ImageOverviewWindow.h"
#include "app/ImageTransformWindow.h"
#include "app/UndoViewWindow.h"

#include "ui_MainWindow.h"

#include <QEvent>

namespace {

// Keeps the geometry a tool window had when it closed. A window's geometry
// can no longer be read once its destruction is reported.
class ClosedGeometryKeeper : public QObject
{
public:
    ClosedGeometryKeeper(QWidget* window, QRect* target) : QObject(window), mTarget(target)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            *mTarget = static_cast<QWidget*>(watched)->geometry();
        return false;
    }

private:
    QRect* mTarget;
};

} // namespace

void MainWindow::openToolWindow(QWidget* window, QRect* remembered, void (MainWindow::*closed)(QObject*))
{
    new ClosedGeometryKeeper(window, remembered);
    const bool firstPlace = !remembered->isValid();
    placeToolWindow(window, *remembered);
    window->show();
    keepToolWindowOnScreen(window, firstPlace);
    connect(window, &QObject::destroyed, this, closed);
}

void MainWindow::closeToolWindow(QWidget* window)
{
    // Its place is kept as if it had been closed by its own button.
    window->close();
    delete window;
}

void MainWindow::on_actionImageOverview_triggered(bool checked)
{
    if (!checked) {
        if (mImageOverviewWindow)
            closeToolWindow(mImageOverviewWindow);
        return;
    }
    if (mImageOverviewWindow)
        return;
    mImageOverviewWindow = new ImageOverviewWindow(this, this);
    openToolWindow(mImageOverviewWindow, &mImageOverviewGeometry, &MainWindow::onImageOverviewClosed);
}

void MainWindow::on_actionImageTransform_triggered(bool checked)
{
    if (!checked) {
        if (mImageTransformWindow)
            closeToolWindow(mImageTransformWindow);
        return;
    }
    if (mImageTransformWindow)
        return;
    mImageTransformWindow = new ImageTransformWindow(this, this);
    openToolWindow(mImageTransformWindow, &mImageTransformGeometry, &MainWindow::onImageTransformClosed);
}

// Unchecking from here does not run the commands again: only triggered() is connected.
void MainWindow::onImageOverviewClosed(QObject*)
{
    mImageOverviewWindow = nullptr;
    ui->actionImageOverview->setChecked(false);
}

void MainWindow::onImageTransformClosed(QObject*)
{
    mImageTransformWindow = nullptr;
    ui->actionImageTransform->setChecked(false);
}

QList<QWidget*> MainWindow::openToolWindows() const
{
    QList<QWidget*> windows;
    for (QWidget* window : {static_cast<QWidget*>(mLaneProfileWindow), static_cast<QWidget*>(mImageOverviewWindow),
                            static_cast<QWidget*>(mImageTransformWindow), static_cast<QWidget*>(mUndoViewWindow)}) {
        if (window)
            windows.append(window);
    }
    return windows;
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const bool minimised = windowState() & Qt::WindowMinimized;
        for (QWidget* window : openToolWindows())
            window->setVisible(!minimised);
        // Its own show and hide also start and stop its curve following the document.
        if (mStandardCurveWindow) {
            if (minimised)
                mStandardCurveWindow->hide();
            else
                mStandardCurveWindow->show();
        }
    }
    ApplicationWindow::changeEvent(event);
}

void MainWindow::deleteToolWindows()
{
    // Their reports would reach a main window that is going.
    for (QWidget* window : {static_cast<QWidget*>(mImageOverviewWindow), static_cast<QWidget*>(mImageTransformWindow)}) {
        if (window) {
            window->disconnect(this);
            delete window;
        }
    }
}
