// The main window's Lane Profile window: opened and closed by the checkable
// tool-bar command, at most one, placed where it was last closed (across
// runs) or beside the tool box at the main window's right edge.
#include "app/MainWindow.h"

#include "app/ToolBoxDock.h"
#include "settings/FKSettings.h"

#include "ui_MainWindow.h"

#include <QEvent>

namespace {

// Stores the window's place when it closes, unless it is maximized. Its
// geometry can no longer be read once its destruction is reported.
class LaneProfileGeometryKeeper : public QObject
{
public:
    explicit LaneProfileGeometryKeeper(QWidget* window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            auto* window = static_cast<QWidget*>(watched);
            if (!window->isMaximized())
                FKSettings().setLaneProfileGeometry(window->geometry());
        }
        return false;
    }
};

} // namespace

void MainWindow::on_actionLaneProfile_triggered(bool checked)
{
    if (!checked) {
        if (mLaneProfileWindow)
            closeToolWindow(mLaneProfileWindow);
        return;
    }
    if (mLaneProfileWindow)
        return;
    mLaneProfileWindow = new LPWindow(this, this);
    new LaneProfileGeometryKeeper(mLaneProfileWindow);
    const QRect stored = FKSettings().laneProfileGeometry();
    if (stored.isValid()) {
        placeToolWindow(mLaneProfileWindow, stored);
    } else {
        // Beside the tool box at the main window's right edge, where that
        // lies whole on the screen; where it would lie over another tool
        // window's title bar, as the other tool windows open.
        const QRect main = geometry();
        const int dockTop = mToolBoxDock ? mToolBoxDock->mapTo(this, QPoint(0, 0)).y() : 0;
        // Its own size, as large as its layout will make it when shown.
        preparedSizeHint(mLaneProfileWindow);
        const QSize size = mLaneProfileWindow->size().expandedTo(mLaneProfileWindow->minimumSize());
        const QRect client = wholeOnScreen(QRect(QPoint(main.right() - size.width() + 1, main.top() + dockTop), size),
                                           estimatedFrameMargins());
        if (coversToolWindowTitle(client, mLaneProfileWindow))
            placeToolWindow(mLaneProfileWindow, QRect());
        else
            mLaneProfileWindow->setGeometry(client);
    }
    mLaneProfileWindow->show();
    keepToolWindowOnScreen(mLaneProfileWindow, !stored.isValid());
    connect(mLaneProfileWindow, &QObject::destroyed, this, &MainWindow::onLaneProfileClosed);
}

// Unchecking from here does not run the command again: only triggered() is connected.
void MainWindow::onLaneProfileClosed(QObject*)
{
    mLaneProfileWindow = nullptr;
    ui->actionLaneProfile->setChecked(false);
}

void MainWindow::deleteLaneProfileWindow()
{
    if (!mLaneProfileWindow)
        return;
    // Closed first, so its place is kept; its end must not report to a window that is going.
    mLaneProfileWindow->close();
    if (mLaneProfileWindow) {
        mLaneProfileWindow->disconnect(this);
        delete mLaneProfileWindow;
    }
    mLaneProfileWindow = nullptr;
    ui->actionLaneProfile->setChecked(false);
}
