// "Manage Tests": a test is a named tag selection. The dialog picks a test,
// edits its selection (stored by Apply, or as a new test by "+"), counts the
// testable images the selection matches and opens them for a look.
#pragma once

#include "harness/ImageItem.h"
#include "harness/TestItem.h"

#include <QDialog>
#include <QList>

#include <memory>

class ApplicationWindow;
class ImageDatabase;
class LDTController;

namespace Ui {
class ManageTestsDlg;
}

class ManageTestsDlg : public QDialog
{
    Q_OBJECT

public:
    ManageTestsDlg(ApplicationWindow* mainWindow, LDTController* controller, QWidget* parent = nullptr,
                   Qt::WindowFlags flags = Qt::WindowFlags());
    ~ManageTestsDlg() override;

signals:
    void testSelectedWithTags(const TagSet& tags);

public slots:
    void done(int result) override;

private slots:
    void selectedTestChanged(int index);
    void onTagsChanged();
    void on_addTestToolButton_clicked();
    void on_applyPushButton_clicked();
    void on_viewTestImagesPushButton_clicked();

private:
    void updateImageCount();
    void reloadTests();
    void reloadAndSelectTest(const QString& name);
    void closeViewedImages();

    std::unique_ptr<Ui::ManageTestsDlg> ui;
    ApplicationWindow* mMainWindow;
    LDTController* mController;
    ImageDatabase* mDatabase;
    QList<TestItem> mTests;
    QList<ImageItem> mViewedImages;
};
