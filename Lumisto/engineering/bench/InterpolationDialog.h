// Fits one of the bench's lane candidates with a chosen regression: pick a
// lane, untick the points to leave out, pick a method; the fitted lane curve
// goes to the bench's view and the fit's R² is shown. Works on its own copy of
// the lanes taken when it opened. Deletes itself when closed.
#pragma once

#include "bench/OneDLane.h"
#include "bench/OneDLaneFrame.h"

#include <QDialog>

#include <vector>

class LaneAndBandProto;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QVBoxLayout;

class InterpolationDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kPointBoxes = 20;
    static constexpr int kCurveSamples = 32;

    InterpolationDialog(const OneDLaneFrame& frame, LaneAndBandProto* bench,
                        Qt::WindowFlags flags = Qt::WindowFlags());
    ~InterpolationDialog() override;

    QComboBox* laneList() const { return mLaneList; }
    QComboBox* methodList() const { return mMethodList; }
    QLineEdit* rSquaredField() const { return mRSquaredField; }
    const std::vector<QCheckBox*>& pointBoxes() const { return mPointBoxes; }

signals:
    // The fitted curve of a lane; an empty curve and lane -1 when the points
    // could not be fitted.
    void laneInterpolated(const OneDLane::Points& points, int lane);

private slots:
    void on_currentLaneChanged(int index);
    void on_currentMethodChanged(int index);
    void on_checkboxClicked();

private:
    // Fits and reports; a failing regression shows the "Error" box.
    void fit();
    void fitTickedPoints();

    OneDLaneFrame mFrame;
    LaneAndBandProto* mBench = nullptr;
    QComboBox* mLaneList = nullptr;
    QComboBox* mMethodList = nullptr;
    QLineEdit* mRSquaredField = nullptr;
    QVBoxLayout* mPointBoxLayout = nullptr;
    std::vector<QCheckBox*> mPointBoxes;
    OneDLane::Points mCurrentPoints;
    int mCurrentLane = -1;
};
