// Enlarges or resamples the first channel of the active document with CImg's
// resizing operations, shows how long that took, and opens the result as a new
// document carrying the source's size in millimetres, units and acquisition
// attributes plus a "Resize Method" attribute. Modeless; follows the active
// document.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <vector>

class ApplicationWindow;
class DocumentWindow;
class QButtonGroup;

namespace Ui {
class ImageScalerDialog;
}

class ImageScalerDialog : public QDialog
{
    Q_OBJECT

public:
    enum EMethod { DoubleXY, TripleXY, Resize };

    struct Result
    {
        std::vector<uint16_t> pixels;
        int32_t width = 0;
        int32_t height = 0;
    };

    ImageScalerDialog(ApplicationWindow* app, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ImageScalerDialog() override;

    // The size a resize to (width, height) gives for a source of that size:
    // a negative number is a percentage of the source's side, as CImg reads it.
    static int64_t targetSide(int requested, int32_t sourceSide);
    // Runs the method; for Resize the width, height and CImg interpolation
    // type (1 to 6) apply. Raises CImg's exceptions.
    static Result resize(const uint16_t* pixels, int32_t width, int32_t height, EMethod method, int newWidth = 0,
                         int newHeight = 0, int interpolation = 1);

public slots:
    void onActiveDocumentWindowChanged(DocumentWindow* current, DocumentWindow* previous);
    void on_doubleButton_clicked();
    void on_tripleButton_clicked();
    void on_resizeButton_clicked();
    void on_x2toolButton_clicked();
    void on_x3toolButton_clicked();
    void on_x4toolButton_clicked();
    void on_resizePushButton_clicked();

private:
    void fillSizes(int factor);

    std::unique_ptr<Ui::ImageScalerDialog> ui;
    ApplicationWindow* mApp;
    QButtonGroup* mGroup = nullptr;
};
