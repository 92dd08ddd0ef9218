// Applies one of the fifteen image filters to the first channel of the active
// document as one undoable edit, or runs an FFT band-pass that opens its result
// as a new document. Modeless; follows the active document.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <vector>

class DocumentWindow;

namespace Ui {
class ImageFiltersDialog;
}

class ImageFiltersDialog : public QDialog
{
    Q_OBJECT

public:
    // The filter entry that runs the FFT band-pass instead of a filter.
    static constexpr int kFftTest = 1000;

    explicit ImageFiltersDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ImageFiltersDialog() override;

    // The band-pass rmin and rmax from "rmin rmax" (one blank between); false
    // unless 0 <= rmin < rmax <= 256.
    static bool parseBandPass(const QString& text, int* rmin, int* rmax);
    // Keeps the spatial frequencies whose distance from zero frequency lies in
    // [rmin, rmax] (the circle of rmin itself removed), and stretches the
    // result to 0 … maxValue. Any width and height. Raises CImg's exceptions.
    static std::vector<uint16_t> fftBandPass(const uint16_t* pixels, int32_t width, int32_t height,
                                             uint16_t maxValue, int rmin, int rmax);

public slots:
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous);
    void on_filterComboBox_currentIndexChanged(int index);
    void on_applyPushButton_clicked();
    void on_closePushButton_clicked();

private:
    void runFftTest();

    std::unique_ptr<Ui::ImageFiltersDialog> ui;
};
