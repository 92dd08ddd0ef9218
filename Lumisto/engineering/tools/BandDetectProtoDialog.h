// Tunes the band detector live: every change of a control detects the bands of
// all lanes of the lane frame shown in the active document window again and
// records the result as one undoable "Detected Bands" step. Either from one
// detection sensitivity (the derived parameters are shown back) or from the
// explicit band-finder parameters. Modeless.
#pragma once

#include <QDialog>

#include <memory>

class ApplicationWindow;
class GraphicsLaneFrameItem;

namespace Ui {
class BandDetectProtoDialog;
}

class BandDetectProtoDialog : public QDialog
{
    Q_OBJECT

public:
    BandDetectProtoDialog(ApplicationWindow* app, QWidget* parent = nullptr,
                          Qt::WindowFlags flags = Qt::WindowFlags());
    ~BandDetectProtoDialog() override;

    // The lane-frame item of the active document window's scene, or null.
    GraphicsLaneFrameItem* laneFrameItem() const;
    // Detects with that sensitivity, or with the explicit parameters for -1.
    void detectBands(int sensitivity);

public slots:
    void on_dummySpinBox_valueChanged(int value);
    void on_sensSpinBox_valueChanged(double value);
    void on_sizeSpinBox_valueChanged(int value);
    void on_noiseSpinBox_valueChanged(int value);
    void on_shoulderSpinBox_valueChanged(int value);
    void on_normCheckBox_stateChanged(int state);
    void on_bandLimitCheckBox_stateChanged(int state);
    void on_bandLimitSpinBox_valueChanged(int value);

private:
    // Detection with the controls' parameters; the library's failures are shown.
    void detectGuarded(int sensitivity);

    std::unique_ptr<Ui::BandDetectProtoDialog> ui;
    ApplicationWindow* mApp;
};
