/*
 * Owns one controller and up to three dialogs that are built on it. Each tool button deletes its
 * former dialog and makes a new one, so the dialog starts from fresh data. The image manager and
 * the compare window also bring up the controller's image handler, which goes when they finish.
 * Because the dialogs hold the controller's pointer, they are deleted before it, both on a change
 * of root and at destruction.
 */
#include "harness/LaneDetectionTestDlg.h"

#include "harness/CompareRunDlg.h"
#include "harness/LDTController.h"
#include "harness/LDTOptionsDlg.h"
#include "harness/ManageImagesDlg.h"
#include "harness/ManageTestsDlg.h"

#include "ui_LaneDetectionTestDlg.h"

#include "FileIO.h"
#include "settings/FKSettings.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

LaneDetectionTestDlg::LaneDetectionTestDlg(ApplicationWindow* mainWindow, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), ui(std::make_unique<Ui::LaneDetectionTestDlg>()), mMainWindow(mainWindow)
{
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setSizeGripEnabled(false);
    mController = new LDTController(mMainWindow, FKSettings().ldtImageRootPath(), this);
    if (mMainWindow) {
        // Places the launcher at the main window's right edge: with a left edge of 0 and a width
        // of 1200, right() is 1199.
        const QRect geometry = mMainWindow->geometry();
        move(geometry.right(), geometry.top());
    }
}

LaneDetectionTestDlg::~LaneDetectionTestDlg()
{
    // The dialogs go first because they use the controller. The QPointers turn null as each one
    // dies, so nothing is deleted twice when the base class removes its children.
    deleteDialogs();
    delete mController;
}

ManageImagesDlg* LaneDetectionTestDlg::imageManager() const
{
    return mImageManager;
}

ManageTestsDlg* LaneDetectionTestDlg::testManager() const
{
    return mTestManager;
}

CompareRunDlg* LaneDetectionTestDlg::compareRun() const
{
    return mCompareRun;
}

void LaneDetectionTestDlg::deleteDialogs()
{
    delete mImageManager;
    delete mTestManager;
    delete mCompareRun;
}

void LaneDetectionTestDlg::on_imageMgrToolButton_clicked()
{
    delete mImageManager;
    mImageManager = new ManageImagesDlg(mMainWindow, mController, this);
    connect(mImageManager, &QDialog::finished, this, &LaneDetectionTestDlg::onDialogClosed);
    mImageManager->show();
    mController->showImageHandler();
}

void LaneDetectionTestDlg::on_testMgrToolButton_clicked()
{
    delete mTestManager;
    mTestManager = new ManageTestsDlg(mMainWindow, mController, this);
    mTestManager->show();
}

void LaneDetectionTestDlg::on_compareRunToolButton_clicked()
{
    delete mCompareRun;
    mCompareRun = new CompareRunDlg(mMainWindow, mController, this);
    connect(mCompareRun, &QDialog::finished, this, &LaneDetectionTestDlg::onDialogClosed);
    mCompareRun->show();
    mController->showImageHandler();
}

void LaneDetectionTestDlg::onDialogClosed(int)
{
    if (auto* dialog = qobject_cast<QDialog*>(sender()))
        disconnect(dialog, &QDialog::finished, this, &LaneDetectionTestDlg::onDialogClosed);
    mController->removeImageHandler();
}

void LaneDetectionTestDlg::on_optionsPushButton_clicked()
{
    // A closed dialog is only hidden and still exists, so visibility decides here, not the
    // pointer.
    const QList<QDialog*> open = {mCompareRun.data(), mTestManager.data(), mImageManager.data()};
    for (QDialog* dialog : open) {
        if (dialog && dialog->isVisible()) {
            Dialogs::warning(this, QStringLiteral("Close Test Dialogs"),
                             QStringLiteral("Close all lane detection test dialogs before changing options"));
            return;
        }
    }
    LDTOptionsDlg options(this);
    if (Dialogs::exec(options) != QDialog::Accepted)
        return;
    // The controller is rebuilt after every acceptance, even when the root is unchanged or its
    // database failed the check.
    const QString rootPath = options.rootPath();
    // Each dialog keeps the controller and its database: they go with it.
    delete mImageManager;
    delete mTestManager;
    delete mCompareRun;
    delete mController;
    mController = new LDTController(mMainWindow, rootPath, this);
}

void LaneDetectionTestDlg::done(int result)
{
    // The prompt mode has to be set before the windows close, or closing a changed document could
    // ask about saving.
    if (mMainWindow) {
        mMainWindow->fileIO()->setSavePromptMode(FileIO::PromptNoToAll);
        mMainWindow->closeAllWindows();
    }
    QDialog::done(result);
}
