// Compares two neighbouring images of the gel cooking list: the histogram of
// the per-pixel relative change (earlier − later) / earlier, a threshold
// proposed at the edge of its central peak, and "Filter", which shows the
// later image in the cooking view with every pixel that dropped by more than
// the threshold set to 0, smoothed by a 5 × 5 median.
#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class ApplicationWindow;
class CookingDialog;
class HistogramItem;
class KeptNumberValidator;
class QLineEdit;
class QSpinBox;
class QwtPlot;
class ScanDataItem;

class DiffDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kBins = 100;

    DiffDialog(CookingDialog* cooking, ApplicationWindow* mainWindow, QWidget* parent = nullptr,
               Qt::WindowFlags flags = Qt::WindowFlags());
    ~DiffDialog() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Bins of the relative changes in (−0.5, 0.5), 0.01 wide.
    static std::array<int, kBins> binCounts(const std::vector<float>& differences);
    // The lower edge of the first bin that fell below 70 % of a well-filled
    // neighbour, less two bins.
    static float proposeThreshold(const std::array<int, kBins>& counts);

    void updateHistogram();

    const std::vector<float>& differences() const { return mDifferences; }
    ScanDataItem* result() const { return mResult.get(); }
    HistogramItem* histogram() const { return mHistogram; }
    QLineEdit* thresholdEdit() const { return mThresholdEdit; }
    QSpinBox* indexBox() const { return mIndexBox; }

public slots:
    void onIndexChanged(int index);
    void onFilter();

private:
    bool computeHistogram();
    bool filter();
    void guarded(const std::function<void()>& work);

    CookingDialog* mCooking;
    ApplicationWindow* mMainWindow;
    QLineEdit* mThresholdEdit = nullptr;
    KeptNumberValidator* mThreshold = nullptr;
    QwtPlot* mPlot = nullptr;
    HistogramItem* mHistogram = nullptr;
    QSpinBox* mIndexBox = nullptr;
    int mIndex = 1;
    std::vector<float> mDifferences;
    std::unique_ptr<ScanDataItem> mResult;
};
