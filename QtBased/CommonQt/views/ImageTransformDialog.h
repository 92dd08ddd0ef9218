// The modal "Image Transform" dialog: low and high cut, gamma, inversion and
// saturated-pixel highlighting of one image view, over the image's histogram
// and colour bar. Every change reaches the view at once; OK writes the view's
// transform into the document; Cancel gives the view back the transform it
// had when the dialog was bound. Escape and the title-bar button leave the
// last preview on the view and record nothing.
#pragma once

#include "image/ImageTransform.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace OstrelNative {
class RawImageScalerConstClaim;
}
namespace Ui {
class ImageTransformDialog;
}
class ImageZoomViewWidget;
class ScanDataItem;

class ImageTransformDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kSliderMax = 65535;
    static constexpr int kSliderStep = 16;
    static constexpr int kSliderPage = 3276;

    explicit ImageTransformDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ImageTransformDialog() override;

    // Binds the dialog once, before it runs. The scaler (raw to physical
    // values) and the document may be null.
    void setImageView(ImageZoomViewWidget* view, OstrelNative::RawImageScalerConstClaim* scaler,
                      ScanDataItem* document);

    // The slider scales: cut fractions linearly, gamma logarithmically from
    // 0.25 at position 0 through 1 in the middle to 4 at the end.
    static int fractionToPosition(float fraction);
    static float positionToFraction(int position);
    static int gammaToPosition(double gamma);
    static double positionToGamma(int position);

    const OstrelNative::ImageTransformParameters& savedParameters() const { return mSavedParameters; }

public slots:
    void setTransformLowFrac(float fraction);
    void setTransformHighFrac(float fraction);
    void setTransformGamma(float gamma);
    void setTransformInverted(bool inverted);
    void setTransformHighlight(bool highlight);
    void setLogDistribution(bool on);
    void setMinMaxUnitsValues();

signals:
    void transformLowFracChanged(float fraction);
    void transformHighFracChanged(float fraction);
    void transformGammaChanged(float gamma);
    void transformInvertChanged(bool invert);
    void transformHighlightChanged(bool highlight);

private slots:
    void on_lowSlider_valueChanged(int position);
    void on_highSlider_valueChanged(int position);
    void on_gammaSlider_valueChanged(int position);
    void on_lowLineEdit_editingFinished();
    void on_highLineEdit_editingFinished();
    void on_gammaLineEdit_editingFinished();
    void on_invertCheckBox_stateChanged(int state);
    void on_highlightCheckBox_stateChanged(int state);
    void on_logCheckBox_stateChanged(int state);
    void on_calibCheckBox_stateChanged(int state);
    void on_applyButton_clicked();
    void on_autoScaleButton_clicked();
    void on_cancelButton_clicked();

private:
    QString valueText(double raw) const;
    void fitValueFields();
    QString physicalText(uint16_t raw) const;
    void cutEditFinished(bool low);

    std::unique_ptr<Ui::ImageTransformDialog> ui;
    OstrelNative::ImageTransformParameters mSavedParameters;
    OstrelNative::RawImageScalerConstClaim* mScaler = nullptr;
    ImageZoomViewWidget* mView = nullptr;
    ScanDataItem* mDocument = nullptr;
    QString mUnits;
    // The distribution's scale as shown at the opening: Apply stores it only
    // when the user changed it.
    bool mShownLogScale = false;
    unsigned mMaxValue = 0;
    bool mCalibrated = false;
    uint16_t mMinPixel = 0;
    uint16_t mMaxPixel = 0;
    int mDecimals = 0;
    bool mBound = false;
};
