// The launcher of the lane-detection test harness, titled "Tester": it owns
// the harness's controller for the chosen root folder and opens, one of each
// kind at a time, the image manager, the test manager and the compare-and-run
// window. Closing it closes every document of the main window without saving,
// so the harness's changes to the test images are never kept.
#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

class ApplicationWindow;
class CompareRunDlg;
class LDTController;
class ManageImagesDlg;
class ManageTestsDlg;

namespace Ui {
class LaneDetectionTestDlg;
}

class LaneDetectionTestDlg : public QDialog
{
    Q_OBJECT

public:
    LaneDetectionTestDlg(ApplicationWindow* mainWindow, QWidget* parent = nullptr,
                         Qt::WindowFlags flags = Qt::WindowFlags());
    ~LaneDetectionTestDlg() override;

    LDTController* controller() const { return mController; }
    ManageImagesDlg* imageManager() const;
    ManageTestsDlg* testManager() const;
    CompareRunDlg* compareRun() const;

public slots:
    void done(int result) override;

private slots:
    void on_imageMgrToolButton_clicked();
    void on_testMgrToolButton_clicked();
    void on_compareRunToolButton_clicked();
    void on_optionsPushButton_clicked();
    void onDialogClosed(int result);

private:
    void deleteDialogs();

    std::unique_ptr<Ui::LaneDetectionTestDlg> ui;
    ApplicationWindow* mMainWindow;
    LDTController* mController = nullptr;
    QPointer<ManageImagesDlg> mImageManager;
    QPointer<ManageTestsDlg> mTestManager;
    QPointer<CompareRunDlg> mCompareRun;
};
