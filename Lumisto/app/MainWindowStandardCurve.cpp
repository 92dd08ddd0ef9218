// The main window's Standard Curve command: the window opens on the curve of
// the tool box page shown, at most once, where it was last closed (across
// runs), else in the main window's bottom right corner where it fits.
#include "app/MainWindow.h"

#include "app/ToolBoxDock.h"
#include "settings/FKSettings.h"

#include "ui_MainWindow.h"

#include <QEvent>

namespace {

// Notes the window's place when it closes: once its destruction is reported
// its geometry can no longer be read.
class StandardCurvePlaceKeeper : public QObject
{
public:
    StandardCurvePlaceKeeper(QWidget* window, QRect* geometry, bool* maximized)
        : QObject(window), mGeometry(geometry), mMaximized(maximized)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            auto* window = static_cast<QWidget*>(watched);
            *mGeometry = window->geometry();
            *mMaximized = window->isMaximized();
        }
        return false;
    }

private:
    QRect* mGeometry;
    bool* mMaximized;
};

} // namespace

int MainWindow::standardCurveForToolBoxPage(int page)
{
    switch (page) {
    case 3: // molecular weight tools
        return StandardCurveWindow::MWPage;
    case 4: // quantity tools
        return StandardCurveWindow::QuantityPage;
    case 6: // volume tools
        return StandardCurveWindow::VolumePage;
    default:
        return StandardCurveWindow::MessagePage;
    }
}

void MainWindow::on_actionStandardCurve_triggered(bool checked)
{
    if (!checked) {
        closeStandardCurveWindow();
        return;
    }
    if (mStandardCurveWindow)
        return;
    const int curve = standardCurveForToolBoxPage(mToolBoxDock ? mToolBoxDock->currentPage() : 0);
    mStandardCurveWindow = new StandardCurveWindow(this, curve, this);
    mStandardCurveClosedGeometry = QRect();
    mStandardCurveClosedMaximized = false;
    new StandardCurvePlaceKeeper(mStandardCurveWindow, &mStandardCurveClosedGeometry,
                                 &mStandardCurveClosedMaximized);
    const QRect stored = FKSettings().stdCurveGeometry();
    if (stored.isValid()) {
        placeToolWindow(mStandardCurveWindow, stored);
    } else {
        // At its size hint, its frame in the main window's bottom right corner,
        // where that lies whole on the screen below the main window's title
        // bar and off the other tool windows' title bars; elsewhere it opens
        // as the other tool windows do, in the document area.
        const QSize size = preparedSizeHint(mStandardCurveWindow);
        const QMargins frame = estimatedFrameMargins();
        const QRect main = geometry();
        const QSize framed = size.grownBy(frame);
        const QRect corner(main.bottomRight() - QPoint(framed.width() - 1, framed.height() - 1), framed);
        const QRect client = corner.marginsRemoved(frame);
        if (corner.top() >= main.top() && wholeOnScreen(client, frame) == client
            && !coversToolWindowTitle(client, mStandardCurveWindow))
            mStandardCurveWindow->setGeometry(client);
        else
            placeToolWindow(mStandardCurveWindow, QRect());
    }
    connect(mStandardCurveWindow, &QObject::destroyed, this, &MainWindow::onStandardCurveClosed);
    mStandardCurveWindow->show();
    keepToolWindowOnScreen(mStandardCurveWindow, !stored.isValid());
}

void MainWindow::onStandardCurveClosed(QObject*)
{
    if (mStandardCurveClosedGeometry.isValid() && !mStandardCurveClosedMaximized)
        FKSettings().setStdCurveGeometry(mStandardCurveClosedGeometry);
    mStandardCurveWindow = nullptr;
    // Setting the state does not send triggered(): the command does not run again.
    ui->actionStandardCurve->setChecked(false);
}

void MainWindow::closeStandardCurveWindow()
{
    if (!mStandardCurveWindow)
        return;
    StandardCurveWindow* window = mStandardCurveWindow;
    // Closing first lets the window's place be noted as for its own close button.
    window->close();
    delete window;
}
