// The Start Page: the usual first steps after start-up (a new, an opened or the
// default protocol, an image file, one of the recent protocols or image files,
// the tutorials) and the choice whether it is shown at start-up. It blocks the other windows without a nested event loop, closes
// when one of its commands succeeds and deletes itself when it closes.
#pragma once

#include <QDialog>

#include <memory>

class LinkedTextLabel;
class MainWindow;

namespace Ui {
class StartupGuideDialog;
}

class StartupGuideDialog : public QDialog
{
    Q_OBJECT

public:
    StartupGuideDialog(MainWindow* mainWindow, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~StartupGuideDialog() override;

public slots:
    void on_newProtButton_clicked();
    void on_openProtButton_clicked();
    void on_defaultButton_clicked();
    void on_openImgButton_clicked();
    void on_showCheckBox_clicked(bool checked);
    void on_tutorialButton_clicked();
    void on_closeButton_clicked();
    void onLabelClicked(LinkedTextLabel* label);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showRecentFiles();
    // Fills the five link labels from the list, newest first; the rest stay empty and disabled.
    void fillRecentLabels(const QList<LinkedTextLabel*>& labels, const QStringList& files, const QString& icon,
                          int tag);

    std::unique_ptr<Ui::StartupGuideDialog> ui;
    MainWindow* mMainWindow;
};
