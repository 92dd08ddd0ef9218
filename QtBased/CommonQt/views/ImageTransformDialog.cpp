/*
 * Edits the cuts, gamma and display flags of one image view live and can put them back. The
 * sliders are the hub: a typed value or a dragged histogram marker moves a slider, whose
 * valueChanged slot updates histogram and text and emits the signal the view listens to. The
 * invert and highlight boxes go straight from their slot to the signal. setImageView has to run
 * first, since it fills the fields from the view's transform and connects the view last. Apply
 * reads the transform back from the view, not from the widgets, and Cancel returns the copy taken
 * at binding.
 */
#include "views/ImageTransformDialog.h"

#include "ui_ImageTransformDialog.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "image/RawImage.h"
#include "image/RawImageScaler.h"
#include "settings/FKSettings.h"
#include "views/ImageHistogramWidget.h"
#include "views/ImageZoomViewWidget.h"
#include "widgets/FieldWidth.h"
#include "widgets/TypedNumber.h"

#include <QIcon>

#include <algorithm>
#include <cmath>

namespace {

// Ends of the gamma slider as base-10 logarithms, about -0.602 and +0.602, so gamma 1 (logarithm
// 0) falls in the middle.
const double kLogGammaLow = std::log10(0.25);
const double kLogGammaHigh = std::log10(4.0);

} // namespace

ImageTransformDialog::ImageTransformDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint), ui(new Ui::ImageTransformDialog)
{
    // Zero cuts are also what the image view reports while it has no transform, so
    // savedParameters() reads the same before binding.
    mSavedParameters.lowFraction = 0.0f;
    mSavedParameters.highFraction = 0.0f;
    // setupUi also connects the on_object_signal slots by name: renaming a widget or a slot drops
    // the link without a compile error. The slots are therefore live before setImageView runs.
    ui->setupUi(this);
    setWindowTitle(tr("Image Transform"));
    setWindowIcon(QIcon(QStringLiteral(":/commonQt/Contrast.png")));
    ui->calibCheckBox->hide();
    // Until an image is bound, room for the widest raw value and gamma.
    const QString widestRaw = QString::number(65535);
    for (QLineEdit* field : {ui->lowLineEdit, ui->highLineEdit, ui->minLineEdit, ui->maxLineEdit})
        fitFieldWidth(field, {widestRaw});
    fitFieldWidth(ui->gammaLineEdit, {QStringLiteral("%1").arg(4.0, 0, 'f', 2)});
}

ImageTransformDialog::~ImageTransformDialog() = default;

int ImageTransformDialog::fractionToPosition(float fraction)
{
    // Rounds to the nearest step: 0.25 gives 16383.75, hence position 16384, which reads back as
    // about 0.250004.
    return qRound(static_cast<double>(fraction) * kSliderMax);
}

float ImageTransformDialog::positionToFraction(int position)
{
    return static_cast<float>(position) / static_cast<float>(kSliderMax);
}

int ImageTransformDialog::gammaToPosition(double gamma)
{
    // Gamma has to be positive for the logarithm. Gamma 2 lies three quarters of the way up: 65535
    // * 0.75 = 49151.25, hence position 49151.
    return qRound(kSliderMax * (std::log10(gamma) - kLogGammaLow) / (kLogGammaHigh - kLogGammaLow));
}

double ImageTransformDialog::positionToGamma(int position)
{
    // Inverse of gammaToPosition: position 16384 is a quarter of the way, 10^(-0.602 + 0.301),
    // which is gamma 0.5.
    return std::pow(10.0, kLogGammaLow + (kLogGammaHigh - kLogGammaLow) * position / kSliderMax);
}

void ImageTransformDialog::setImageView(ImageZoomViewWidget* view, OstrelNative::RawImageScalerConstClaim* scaler,
                                        ScanDataItem* document)
{
    // A second call is ignored, as it would double the connections below. A null view leaves the
    // dialog unbound, so a later call can still bind it.
    if (mBound || !view)
        return;
    mView = view;
    mScaler = scaler;
    mDocument = document;
    const ScanImage* channel = document ? document->channelImage(0) : nullptr;
    mUnits = channel ? channel->units() : QString();

    // The scaler is stored before this because checking the box may run
    // on_calibCheckBox_stateChanged at once, which formats through it. The texts written then are
    // provisional and are set again further down.
    if (mScaler) {
        mCalibrated = true;
        ui->calibCheckBox->setChecked(true);
    } else {
        mCalibrated = false;
        ui->calibCheckBox->setEnabled(false);
    }

    mView->updateHistogram(ui->imageHistrogramWidget);
    // Without an image the maximum stays 0: the cut fields then show the value for raw 0.
    if (const OstrelNative::RawImage* image = mView->image()) {
        mMaxValue = image->maxValue();
        image->minMax(mMinPixel, mMaxPixel);
    }
    // Small physical ranges need decimals: a brightest pixel worth 3.2 is shown as 3.20, one worth
    // 250 as 250.
    mDecimals = mScaler && mScaler->value(mMaxPixel) < 10.0f ? 2 : 0;
    fitValueFields();

    // The range has to be set before any value, or the slider would clamp the value to its old
    // range. A single step of 16 is about 0.02 % of the scale, a page of 3276 about 5 %.
    for (QSlider* slider : {ui->lowSlider, ui->highSlider, ui->gammaSlider}) {
        slider->setRange(0, kSliderMax);
        slider->setSingleStep(kSliderStep);
        slider->setPageStep(kSliderPage);
    }

    // This copy is what Cancel restores, so it is taken before any widget changes.
    mSavedParameters = mView->imageTransform();
    // Low goes before high. If the high slider still sits below the new low cut, the low slider's
    // slot drags it up, and the next call then puts it where it belongs.
    setTransformLowFrac(mSavedParameters.lowFraction);
    setTransformHighFrac(mSavedParameters.highFraction);
    setTransformGamma(static_cast<float>(mSavedParameters.gamma));
    ui->invertCheckBox->setChecked(mSavedParameters.invert);
    // Set directly as well, because a check box that already has the wanted state emits no
    // stateChanged.
    ui->imageHistrogramWidget->setInvert(mSavedParameters.invert);
    ui->highlightCheckBox->setChecked(mSavedParameters.highlightSaturated);
    const bool logScale = FKSettings().logTransformDistribution();
    mShownLogScale = logScale;
    ui->logCheckBox->setChecked(logScale);
    ui->imageHistrogramWidget->setLogScale(logScale);
    setMinMaxUnitsValues();

    // Connected only now, so loading the opening values does not echo back to the view.
    connect(ui->imageHistrogramWidget, &ImageHistogramWidget::transformLowFracChanged, this,
            &ImageTransformDialog::setTransformLowFrac);
    // A dragged marker enters through the same setters as a typed value, so slider, text and view
    // follow along one path.
    connect(ui->imageHistrogramWidget, &ImageHistogramWidget::transformHighFracChanged, this,
            &ImageTransformDialog::setTransformHighFrac);
    connect(this, &ImageTransformDialog::transformLowFracChanged, mView,
            &ImageZoomViewWidget::on_transformLowFracChanged);
    connect(this, &ImageTransformDialog::transformHighFracChanged, mView,
            &ImageZoomViewWidget::on_transformHighFracChanged);
    connect(this, &ImageTransformDialog::transformGammaChanged, mView, &ImageZoomViewWidget::on_transformGammaChanged);
    connect(this, &ImageTransformDialog::transformInvertChanged, mView,
            &ImageZoomViewWidget::on_transformInvertChanged);
    connect(this, &ImageTransformDialog::transformHighlightChanged, mView,
            &ImageZoomViewWidget::on_transformHighlightChanged);
    // Cancel tests this flag before it hands the saved transform back.
    mBound = true;
}

void ImageTransformDialog::fitValueFields()
{
    // Each field as wide as the widest value it can show, raw or scaled, at
    // the desktop's font: a cut value (3533 of 43533) would be misread.
    QStringList cuts{valueText(0.0), valueText(static_cast<double>(mMaxValue))};
    QStringList extremes{QString::number(mMinPixel), QString::number(mMaxPixel)};
    if (mScaler) {
        // The maximum is capped at 65535 before it is narrowed to 16 bits, where a larger one
        // would wrap around.
        cuts << physicalText(0) << physicalText(static_cast<uint16_t>(std::min(65535u, mMaxValue)));
        extremes << physicalText(mMinPixel) << physicalText(mMaxPixel);
    }
    for (QLineEdit* field : {ui->lowLineEdit, ui->highLineEdit})
        fitFieldWidth(field, cuts);
    for (QLineEdit* field : {ui->minLineEdit, ui->maxLineEdit})
        fitFieldWidth(field, extremes);
}

// Formats the physical value of a raw pixel. The scaler must not be null; the callers test it
// first.
QString ImageTransformDialog::physicalText(uint16_t raw) const
{
    return QStringLiteral("%1").arg(static_cast<double>(mScaler->value(raw)), 0, 'f', mDecimals);
}

QString ImageTransformDialog::valueText(double raw) const
{
    if (mCalibrated && mScaler) {
        // The scaler takes whole 16-bit values, so the fraction is cut off and the result held in
        // range. Half of 65535 is 32767.5: calibrated it is looked up as 32767, while the raw
        // branch below rounds it to 32768.
        const double held = std::min(65535.0, std::max(0.0, std::trunc(raw)));
        return physicalText(static_cast<uint16_t>(held));
    }
    return QString::number(static_cast<qlonglong>(std::round(raw)));
}

void ImageTransformDialog::setTransformLowFrac(float fraction)
{
    // The slider goes first: its slot tells the view and writes a text computed from the rounded
    // position, which the next line replaces with the one for the exact fraction. If the position
    // does not change, the slider emits nothing and the view hears nothing.
    ui->lowSlider->setValue(fractionToPosition(fraction));
    ui->lowLineEdit->setText(valueText(static_cast<double>(fraction) * mMaxValue));
}

void ImageTransformDialog::setTransformHighFrac(float fraction)
{
    ui->highSlider->setValue(fractionToPosition(fraction));
    ui->highLineEdit->setText(valueText(static_cast<double>(fraction) * mMaxValue));
}

void ImageTransformDialog::setTransformGamma(float gamma)
{
    // Same order as for the cuts: the slider's slot writes the gamma of the rounded position, then
    // the given gamma replaces it. The slider clamps positions beyond its range.
    ui->gammaSlider->setValue(gammaToPosition(gamma));
    ui->gammaLineEdit->setText(QStringLiteral("%1").arg(static_cast<double>(gamma), 0, 'f', 2));
}

void ImageTransformDialog::setTransformInverted(bool inverted)
{
    ui->invertCheckBox->setChecked(inverted);
    ui->imageHistrogramWidget->setInvert(inverted);
}

void ImageTransformDialog::setTransformHighlight(bool highlight)
{
    ui->highlightCheckBox->setChecked(highlight);
}

void ImageTransformDialog::setLogDistribution(bool on)
{
    ui->logCheckBox->setChecked(on);
    ui->imageHistrogramWidget->setLogScale(on);
}

void ImageTransformDialog::setMinMaxUnitsValues()
{
    // Tests the scaler too, since the box's own state says nothing about whether one was given.
    if (ui->calibCheckBox->isChecked() && mScaler) {
        ui->minLineEdit->setText(physicalText(mMinPixel));
        ui->maxLineEdit->setText(physicalText(mMaxPixel));
        ui->unitsLineEdit->setText(mUnits);
        return;
    }
    ui->minLineEdit->setText(QString::number(mMinPixel));
    ui->maxLineEdit->setText(QString::number(mMaxPixel));
    // With a scaler at hand the unscaled numbers are marked as raw; without one the pixel values
    // themselves carry the channel's units.
    ui->unitsLineEdit->setText(mScaler ? tr("Raw", "pixel intensity units") : mUnits);
}

void ImageTransformDialog::on_lowSlider_valueChanged(int position)
{
    const float fraction = positionToFraction(position);
    ui->imageHistrogramWidget->setLowFraction(fraction);
    ui->lowLineEdit->setText(valueText(static_cast<double>(fraction) * mMaxValue));
    // Keeps low at or below high by dragging the high slider along. With high at 0.5 and low moved
    // to 0.6, the view gets high 0.6 first and low 0.6 after it, so the cuts never cross there.
    // The high slot finds both equal and does not push back.
    if (positionToFraction(ui->highSlider->value()) < fraction)
        setTransformHighFrac(fraction);
    emit transformLowFracChanged(fraction);
}

void ImageTransformDialog::on_highSlider_valueChanged(int position)
{
    const float fraction = positionToFraction(position);
    ui->imageHistrogramWidget->setHighFraction(fraction);
    ui->highLineEdit->setText(valueText(static_cast<double>(fraction) * mMaxValue));
    // The mirror case: the low cut is dragged down, and its signal goes out before the high one.
    if (positionToFraction(ui->lowSlider->value()) > fraction)
        setTransformLowFrac(fraction);
    emit transformHighFracChanged(fraction);
}

void ImageTransformDialog::on_gammaSlider_valueChanged(int position)
{
    const double gamma = positionToGamma(position);
    ui->gammaLineEdit->setText(QStringLiteral("%1").arg(gamma, 0, 'f', 2));
    emit transformGammaChanged(static_cast<float>(gamma));
}

// Shared end of editing for both cut fields: a usable number moves the slider, anything else
// brings back the view's current cut.
void ImageTransformDialog::cutEditFinished(bool low)
{
    QLineEdit* edit = low ? ui->lowLineEdit : ui->highLineEdit;
    bool ok = false;
    const double number = typedNumber(edit->text(), &ok);
    // The reference is the full scale in the unit being shown. With calibrated values and a full
    // scale of 200, a typed 50 gives 0.25; with raw values and a maximum of 65535, 16384 gives
    // about the same.
    const double reference = mCalibrated && mScaler ? static_cast<double>(mScaler->value(mMaxValue))
                                                    : static_cast<double>(mMaxValue);
    if (ok && reference > 0.0) {
        const double fraction = number / reference;
        if (fraction >= 0.0 && fraction <= 1.0) {
            if (low)
                setTransformLowFrac(static_cast<float>(fraction));
            else
                setTransformHighFrac(static_cast<float>(fraction));
            return;
        }
    }
    // Reached for unreadable text, a number outside the scale or a full scale that is not
    // positive. Without a view there is nothing to restore from, and the text stays.
    if (!mView)
        return;
    const OstrelNative::ImageTransformParameters current = mView->imageTransform();
    if (low)
        setTransformLowFrac(current.lowFraction);
    else
        setTransformHighFrac(current.highFraction);
}

void ImageTransformDialog::on_lowLineEdit_editingFinished()
{
    cutEditFinished(true);
}

void ImageTransformDialog::on_highLineEdit_editingFinished()
{
    cutEditFinished(false);
}

void ImageTransformDialog::on_gammaLineEdit_editingFinished()
{
    bool ok = false;
    const double number = typedNumber(ui->gammaLineEdit->text(), &ok);
    // The limits are the ends of the gamma slider.
    if (ok && number >= 0.25 && number <= 4.0) {
        setTransformGamma(static_cast<float>(number));
        return;
    }
    // A rejected entry rewrites just the text; the slider has not moved and still matches the
    // view.
    const double current = mView ? mView->imageTransform().gamma : 1.0;
    ui->gammaLineEdit->setText(QStringLiteral("%1").arg(current, 0, 'f', 2));
}

void ImageTransformDialog::on_invertCheckBox_stateChanged(int state)
{
    const bool on = state != Qt::Unchecked;
    ui->imageHistrogramWidget->setInvert(on);
    emit transformInvertChanged(on);
}

void ImageTransformDialog::on_highlightCheckBox_stateChanged(int state)
{
    emit transformHighlightChanged(state != Qt::Unchecked);
}

void ImageTransformDialog::on_logCheckBox_stateChanged(int state)
{
    ui->imageHistrogramWidget->setLogScale(state != Qt::Unchecked);
}

void ImageTransformDialog::on_calibCheckBox_stateChanged(int state)
{
    mCalibrated = state != Qt::Unchecked;
    setMinMaxUnitsValues();
    // Setting a slider to the position it already has emits nothing, so these two calls rewrite
    // the texts in the new unit and leave the view alone.
    setTransformLowFrac(positionToFraction(ui->lowSlider->value()));
    setTransformHighFrac(positionToFraction(ui->highSlider->value()));
}

void ImageTransformDialog::on_autoScaleButton_clicked()
{
    if (!mView || !mView->image())
        return;
    // A fresh transform built from the image supplies the cuts and gamma. Inversion and
    // highlighting keep their present state.
    const OstrelNative::ImageTransform automatic(*mView->image());
    setTransformLowFrac(automatic.lowFraction());
    setTransformHighFrac(automatic.highFraction());
    setTransformGamma(static_cast<float>(automatic.gamma()));
}

void ImageTransformDialog::on_applyButton_clicked()
{
    // Stored for channel 0, the channel whose units are shown. Without a document the dialog still
    // closes as accepted.
    if (mView && mDocument)
        mDocument->setImageTransform(mView->imageTransform(), 0);
    if (ui->logCheckBox->isChecked() != mShownLogScale)
        FKSettings().setLogTransformDistribution(ui->logCheckBox->isChecked());
    accept();
}

void ImageTransformDialog::on_cancelButton_clicked()
{
    // Before binding, the saved parameters hold just the placeholder zeros, which must not reach a
    // view.
    if (mBound && mView)
        mView->setImageTransform(mSavedParameters);
    reject();
}
