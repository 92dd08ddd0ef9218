#include "app/MainWindow.h"

#include "app/AboutWindow.h"
#include "app/SingleInstance.h"
#include "settings/DeveloperMode.h"
#include "settings/ProductName.h"
#include "widgets/StatusBar.h"

#include "ui_MainWindow.h"

#include <QDebug>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QUndoGroup>

MainWindow::MainWindow(QWidget* parent, Qt::WindowFlags flags)
    : ApplicationWindow(parent, flags), ui(std::make_unique<Ui::MainWindow>())
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/main/Lumisto.png")));

    mUndoGroup = std::make_unique<QUndoGroup>();

    mMdiArea = new QMdiArea(this);
    setCentralWidget(mMdiArea);

    mStatusBar = new StatusBar(this);
    setStatusBar(mStatusBar);

    placeOnScreen();

    connect(mMdiArea, &QMdiArea::subWindowActivated, this, &MainWindow::subWindowActivated);
    updateWindowTitle();
    connect(this, &MainWindow::messageReceived, this, &MainWindow::processCommandLineParameters,
            Qt::QueuedConnection);
}

MainWindow::~MainWindow()
{
    // The area's sub-windows close after this part of the window is gone: their
    // activation reports must not reach it.
    disconnect(mMdiArea, nullptr, this, nullptr);
    // The undo stacks of the documents leave the group before their windows go.
    mUndoGroup.reset();
}

void MainWindow::placeOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(area.left() + 50, area.top() + (area.height() >= 900 ? 50 : 10));
    resize(area.width() - 100, area.height() - 100);
}

void MainWindow::updateWindowTitle()
{
    if (developerMode() && isDeveloperSettingSet("CLEAN_TITLE")) {
        setWindowTitle(productName());
        return;
    }
    QString title = QStringLiteral("%1 %2").arg(productName(), QLatin1String(AboutWindow::kVersion));
    if (developerMode())
        title += QStringLiteral(" (DVLP%1)").arg(QString::fromStdString(developerSettingsSummary()));
    setWindowTitle(title);
}

// ---------------------------------------------------------------- the active document

DocumentWindow* MainWindow::documentWindowOf(QMdiSubWindow*) const
{
    // No sub-window holds a document window yet.
    return nullptr;
}

QUndoStack* MainWindow::undoStackOf(DocumentWindow*) const
{
    return nullptr;
}

void MainWindow::subWindowActivated(QMdiSubWindow* window)
{
    // A dialog over the area deactivates it for a moment; the current window stays.
    if (!window && mMdiArea->currentSubWindow())
        return;
    if (window == mCurrentSubWindow)
        return;
    DocumentWindow* current = window ? documentWindowOf(window) : nullptr;
    if (current) {
        if (QUndoStack* stack = undoStackOf(current))
            mUndoGroup->setActiveStack(stack);
    }
    DocumentWindow* previous = mCurrentSubWindow ? documentWindowOf(mCurrentSubWindow) : nullptr;
    mCurrentSubWindow = window;
    if (current != previous)
        emit activeDocumentChanged(current, previous);
}

DocumentWindow* MainWindow::activeDocumentWindow()
{
    QMdiSubWindow* window = mMdiArea->currentSubWindow();
    return window ? documentWindowOf(window) : nullptr;
}

DocumentWindow* MainWindow::createDocumentWindow(ScanDataItem*, bool, bool)
{
    return nullptr;
}

DocumentWindow* MainWindow::findDocumentWindow(ScanDataItem*)
{
    return nullptr;
}

bool MainWindow::closeDocumentWindow(DocumentWindow*)
{
    return false;
}

void MainWindow::closeAllWindows()
{
    mMdiArea->closeAllSubWindows();
}

void MainWindow::closeSubWindow(QWidget* content)
{
    for (QMdiSubWindow* window : mMdiArea->subWindowList()) {
        if (window->widget() == content) {
            window->close();
            return;
        }
    }
}

ProtocolWindow* MainWindow::findProtocolWindow(ProtocolWindow*)
{
    return nullptr;
}

ProtocolWindow* MainWindow::activeProtocolWindow()
{
    return nullptr;
}

ProtocolWindow* MainWindow::createProtocolWindow(const ProtocolSettings&, const QString&, const QString&, int, bool)
{
    return nullptr;
}

bool MainWindow::closeProtocolWindow(ProtocolWindow*)
{
    return false;
}

// ---------------------------------------------------------------- shared objects

QPrinter* MainWindow::printer()
{
    if (!mSharedPrinter) {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        mSharedPrinter = info.isNull() ? std::make_unique<QPrinter>(QPrinter::HighResolution)
                                       : std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        mSharedPrinter->setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
    }
    return mSharedPrinter.get();
}

QPrinter* MainWindow::setPrinter(QPrinter* newPrinter)
{
    if (!newPrinter)
        return printer();
    if (newPrinter != mSharedPrinter.get())
        mSharedPrinter.reset(newPrinter);
    return mSharedPrinter.get();
}

StatusBar* MainWindow::appStatusBar()
{
    return mStatusBar;
}

void MainWindow::applyColorSettings(const ColorSettings&)
{
    // The lane and volume items of the documents follow the colours; no document is shown yet.
}

FileManager* MainWindow::fileManager()
{
    return nullptr;
}

FileIO* MainWindow::fileIO()
{
    return nullptr;
}

StandardsManager* MainWindow::standardsManager()
{
    return nullptr;
}

void MainWindow::setEditActionEnabled(int, bool) {}

// ---------------------------------------------------------------- files from outside

void MainWindow::handleMessage(const QString& message)
{
    // A later start hands over names; only existing regular files are opened.
    const QStringList files = SingleInstance::existingFiles(message);
    if (!files.isEmpty())
        emit messageReceived(files.join(QLatin1Char(';')));
}

void MainWindow::processCommandLineParameters(const QString& files)
{
    for (const QString& path : files.split(QLatin1Char(';'), Qt::KeepEmptyParts))
        openFile(path);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        openFile(static_cast<QFileOpenEvent*>(event)->file());
        return true;
    }
    return ApplicationWindow::eventFilter(watched, event);
}

void MainWindow::openFile(const QString& path)
{
    qInfo().noquote() << "Open" << path;
    emit openFileRequested(path);
}

void MainWindow::on_actionAbout_triggered()
{
    AboutWindow about(this);
    about.exec();
}
