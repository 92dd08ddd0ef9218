// Snapshot: a picture of the active document's view, drawn as the window
// draws itself, optionally with the image's name above it, put on the
// clipboard or saved as an image file.
#pragma once

#include <QDialog>
#include <QPixmap>

#include <memory>

class MainWindow;

namespace Ui {
class CaptureScreenDialog;
}

class CaptureScreenDialog : public QDialog
{
    Q_OBJECT

public:
    // Height of the band that holds the image's name.
    static constexpr int kNameBandHeight = 30;

    CaptureScreenDialog(MainWindow* mainWindow, QWidget* parent = nullptr,
                        Qt::WindowFlags flags = Qt::WindowFlags());
    ~CaptureScreenDialog() override;

    // The picture the buttons hand on; null when there is no window to take.
    QPixmap capture() const;

public slots:
    void on_clipboardButton_clicked();
    void on_fileButton_clicked();
    void on_cancelButton_clicked();

private:
    std::unique_ptr<Ui::CaptureScreenDialog> ui;
    MainWindow* mMainWindow;
};
