// Composes an artificial gel interactively: a size and bit depth, then clicks
// on the image drop bands and background blobs with the parameters of the tool
// column; noise, display settings, and a save as a scan document with its
// description or a load of a description.
#pragma once

#include <QDialog>
#include <QPoint>

#include <memory>

class SyntheticImage;
class SyntheticImageHandler;

namespace Ui {
class SyntheticImageDialog;
}

class SyntheticImageDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SyntheticImageDialog(QWidget* parent = nullptr);
    ~SyntheticImageDialog() override;

    SyntheticImage* syntheticImage() const { return mImage.get(); }
    void setSyntheticImage(std::unique_ptr<SyntheticImage> image);

public slots:
    void onNewImage();
    void onMouseMoved(float x, float y);
    void onImageClicked(const QPoint& pixel);

private slots:
    void on_peakLineEdit_textEdited(const QString& text);
    void on_sigmaLineEdit_textEdited(const QString& text);
    void on_widthLineEdit_textEdited(const QString& text);
    void on_angleLineEdit_textEdited(const QString& text);
    void on_bandButton_clicked();
    void on_bkgButton_clicked();
    void on_noiseButton_clicked();
    void on_transformButton_clicked();
    void on_colorButton_clicked();
    void on_loadButton_clicked();
    void on_saveButton_clicked();
    void on_exitButton_clicked();

private:
    void updateVolume();
    void refreshView();
    void updatePlacingCursor();

    std::unique_ptr<Ui::SyntheticImageDialog> ui;
    std::unique_ptr<SyntheticImage> mImage;
    SyntheticImageHandler* mHandler = nullptr;
    bool mCursorOverridden = false;
};
