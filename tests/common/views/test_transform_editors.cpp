/*
 * Tests the controls that change how an image's raw values are shown: the histogram with its
 * colour bar, and the transform dialog. The view's ImageTransformParameters are the state they
 * share. A dragged marker or a moved slider changes the view, the bar follows the view, and the
 * document's stored transform changes only when the dialog is accepted. The tests act on a control
 * and then read the view or the document. Marker columns belong to the last paint, so a bar has to
 * be painted before a drag is aimed at a marker.
 */
#include "DisplayEditorFixtures.h"

#include "document/ScanChannelData.h"
#include "image/ImageTransform.h"
#include "image/PixelDistribution.h"
#include "image/RawImageScaler.h"
#include "settings/FKSettings.h"
#include "views/DistributionColormapWidget.h"
#include "views/DistributionHistogramWidget.h"
#include "views/ImageHistogramWidget.h"
#include "views/ImageTransformDialog.h"
#include "views/ImageTransformWidget.h"
#include "widgets/FieldWidth.h"

#include <QCheckBox>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace DisplayEditorTest;
using namespace ViewTest;
using OstrelNative::ImageTransformParameters;

namespace {

// Paints the bar so that its marker columns are those of the last paint.
void paint(QWidget* widget)
{
    // grab() paints at once, without waiting for the event loop.
    widget->grab();
}

// Sends exactly one move between press and release, so a drag changes a cut once. The test that
// counts renderings depends on this.
void drag(DistributionColormapWidget* bar, int fromX, int toX, Qt::MouseButton button = Qt::LeftButton)
{
    const int y = bar->height() / 2;
    press(bar, QPoint(fromX, y), button);
    move(bar, QPoint(toX, y), button);
    release(bar, QPoint(toX, y), button);
}

// Raw values to a physical scale whose largest value stays below 10.
class ThousandthScaler : public OstrelNative::RawImageScaler
{
public:
    std::unique_ptr<float[]> makeTable(uint16_t) const override
    {
        // One entry for each 16-bit raw value, 0 to 65535. The default DocumentView image has a
        // maximum of 4095, which gives 4.095 and so stays below ten.
        auto table = std::make_unique<float[]>(65536);
        for (int v = 0; v < 65536; ++v)
            table[v] = static_cast<float>(v) / 1000.0f;
        return table;
    }
};

// The dialog's controls, by their object names.
struct Form
{
    // The widgets belong to the dialog and the Form only points to them. It may be a temporary,
    // but it must not be used after the dialog is gone.
    explicit Form(QDialog& d)
        : lowSlider(find<QSlider>(d, "lowSlider")), highSlider(find<QSlider>(d, "highSlider")),
          gammaSlider(find<QSlider>(d, "gammaSlider")), lowLineEdit(find<QLineEdit>(d, "lowLineEdit")),
          gammaLineEdit(find<QLineEdit>(d, "gammaLineEdit")), minLineEdit(find<QLineEdit>(d, "minLineEdit")),
          maxLineEdit(find<QLineEdit>(d, "maxLineEdit")), unitsLineEdit(find<QLineEdit>(d, "unitsLineEdit")),
          invertCheckBox(find<QCheckBox>(d, "invertCheckBox")), logCheckBox(find<QCheckBox>(d, "logCheckBox")),
          calibCheckBox(find<QCheckBox>(d, "calibCheckBox")), applyButton(find<QPushButton>(d, "applyButton")),
          autoScaleButton(find<QPushButton>(d, "autoScaleButton")), cancelButton(find<QPushButton>(d, "cancelButton")),
          imageHistrogramWidget(find<ImageHistogramWidget>(d, "imageHistrogramWidget"))
    {
    }
    template <class T>
    static T* find(QDialog& d, const char* name)
    {
        T* child = d.findChild<T*>(QLatin1String(name));
        // EXPECT and not ASSERT, because ASSERT_* cannot be used in a function that returns a
        // value. A missing child is reported by its name and the pointer stays null.
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QSlider* lowSlider;
    QSlider* highSlider;
    QSlider* gammaSlider;
    QLineEdit* lowLineEdit;
    QLineEdit* gammaLineEdit;
    QLineEdit* minLineEdit;
    QLineEdit* maxLineEdit;
    QLineEdit* unitsLineEdit;
    QCheckBox* invertCheckBox;
    QCheckBox* logCheckBox;
    QCheckBox* calibCheckBox;
    QPushButton* applyButton;
    QPushButton* autoScaleButton;
    QPushButton* cancelButton;
    ImageHistogramWidget* imageHistrogramWidget;
};

} // namespace

TEST(HistogramWidgets, WithoutAnImageBothPartsAreWhite)
{
    ImageHistogramWidget histogram;
    histogram.resize(300, 120);
    histogram.show();
    const QImage graph = histogram.histogramView()->grab().toImage();
    const QImage bar = histogram.colourBar()->grab().toImage();
    EXPECT_EQ(pixelsOtherThan(graph, qRgb(255, 255, 255)), 0);
    EXPECT_EQ(pixelsOtherThan(bar, qRgb(255, 255, 255)), 0);
}

TEST(HistogramWidgets, ViewFillsTheHistogramAndTheBarDrawsTheCutsWithoutSaturation)
{
    DocumentView f;
    ImageHistogramWidget histogram;
    histogram.resize(420, 120);
    histogram.show();
    f.view.updateHistogram(&histogram);
    ASSERT_NE(histogram.distribution(), nullptr);
    // The bar's range ends at the image's maximum raw value, not at 65535.
    EXPECT_EQ(histogram.colourBar()->maxValue, 4095);
    ASSERT_NE(histogram.colourBar()->transform(), nullptr);
    EXPECT_FALSE(histogram.colourBar()->transform()->highlightSaturated());

    // Cut 0: no value lies below it, the marker stands at column 0; cut 1:
    // the last column whose value is below the maximum.
    histogram.on_transformLowFracChanged(0.0f);
    histogram.on_transformHighFracChanged(1.0f);
    DistributionColormapWidget* bar = histogram.colourBar();
    // The markers get their columns from this paint; without it they would still stand for the
    // earlier cuts.
    paint(bar);
    EXPECT_EQ(bar->lowMarkerX(), 0);
    // The last column, width - 1, stands for the maximum itself, so the last one below it is width
    // - 2: column 399 on a bar 401 wide.
    EXPECT_EQ(bar->highMarkerX(), bar->width() - 2);

    // The histogram shows bars: not only white, not only grey.
    const QImage graph = histogram.histogramView()->grab().toImage();
    EXPECT_GT(pixelsOtherThan(graph, QColor(Qt::lightGray).rgb()), 0);
    // The two checks rule out a graph that is plain light grey or plain black.
    EXPECT_GT(pixelsOtherThan(graph, qRgb(0, 0, 0)), 0);
}

// Moving a cut handle changes the view's cut by the handle's mapping: the
// fraction it started from plus the distance over the bar's width less one,
// held to 0..1. Equally near both markers, the high one moves.
TEST(HistogramWidgets, DraggingCutHandlesSetsTheViewsCutsByTheTable)
{
    struct Case
    {
        float low, high;
        int pressOffsetFromLow; // the press, relative to the low marker's column
        // When set, pressOffsetFromLow is not used.
        bool pressAtHigh;       // the press is at the high marker instead
        int dx;
        // Worked out by hand; the loop also derives the expected cuts from those read back from
        // the view.
        float expectLow, expectHigh;
        Qt::MouseButton button = Qt::LeftButton;
    };
    // One pixel is 1 / 400 = 0.0025, so a drag of 40 pixels moves a cut by 0.1.
    const int span = 400; // the bar's width less one
    // The rows in order: 0.2 + 40/400 = 0.3; 0.2 - 200/400 = -0.3, held at 0; 0.8 - 100/400 =
    // 0.55; 0.8 + 300/400 = 1.55, held at 1; 0.5 + 80/400 = 0.7. The last row repeats the first
    // with the right button.
    const Case cases[] = {
        {0.2f, 0.8f, 0, false, 40, 0.3f, 0.8f},
        {0.2f, 0.8f, 0, false, -200, 0.0f, 0.8f},  // held at 0
        {0.2f, 0.8f, 0, true, -100, 0.2f, 0.55f},
        {0.2f, 0.8f, 0, true, 300, 0.2f, 1.0f},    // held at 1
        {0.5f, 0.5f, 0, false, 80, 0.5f, 0.7f},    // one column: the high marker
        {0.2f, 0.8f, 0, false, 40, 0.3f, 0.8f, Qt::RightButton}, // any button drags
    };
    for (const Case& c : cases) {
        DocumentView f;
        ImageTransformWidget widget;
        widget.show();
        // A first guess at the width. processEvents() lets the layout run so that the bar's real
        // width can be read, and the second resize corrects the difference.
        widget.resize(span + 1 + 4, 120);
        QApplication::processEvents();
        widget.setImageView(&f.view);
        DistributionColormapWidget* bar = widget.histogram()->colourBar();
        // The frame takes two pixels each side: make the bar exactly span + 1 wide.
        widget.resize(widget.width() + (span + 1 - bar->width()), 120);
        QApplication::processEvents();
        // The expected fractions divide by this width less one, so with another width the rest of
        // the round would mean nothing.
        ASSERT_EQ(bar->width(), span + 1);

        ImageTransformParameters p = f.view.imageTransform();
        p.lowFraction = c.low;
        p.highFraction = c.high;
        f.view.setImageTransform(p);
        // The press is aimed at the marker columns, and these move to the new cuts only with a
        // paint.
        paint(bar);
        const int from = c.pressAtHigh ? bar->highMarkerX() : bar->lowMarkerX() + c.pressOffsetFromLow;
        // Read back from the view, so that the expected move starts from the cuts it really holds.
        const float startLow = f.view.imageTransform().lowFraction;
        const float startHigh = f.view.imageTransform().highFraction;
        drag(bar, from, from + c.dx, c.button);

        const ImageTransformParameters after = f.view.imageTransform();
        SCOPED_TRACE(testing::Message() << "low " << c.low << " high " << c.high << " dx " << c.dx);
        // Equal cuts put both markers in one column, where the high one takes the press.
        const bool movedHigh = c.pressAtHigh || c.low == c.high;
        const float expectLow = movedHigh ? startLow : std::min(1.0f, std::max(0.0f, startLow + c.dx / float(span)));
        const float expectHigh = movedHigh ? std::min(1.0f, std::max(0.0f, startHigh + c.dx / float(span))) : startHigh;
        EXPECT_FLOAT_EQ(after.lowFraction, expectLow);
        EXPECT_FLOAT_EQ(after.highFraction, expectHigh);
        // The pair above compares with the formula, this pair with the table, so a mistake in the
        // formula cannot hide.
        EXPECT_NEAR(after.lowFraction, c.expectLow, 1e-6);
        EXPECT_NEAR(after.highFraction, c.expectHigh, 1e-6);
        // The bar follows the view.
        EXPECT_FLOAT_EQ(bar->transform()->lowFraction(), after.lowFraction);
        EXPECT_FLOAT_EQ(bar->transform()->highFraction(), after.highFraction);
    }
}

TEST(HistogramWidgets, AHandleMoveRendersOnlyTheVisiblePartOnce)
{
    DocumentView f(2000, 1500, QSize(200, 150));
    f.view.zoomTo(2.0);
    // Gets the first rendering out of the way, so that the count taken below starts from a settled
    // view.
    f.view.grab();
    ImageTransformWidget widget;
    widget.resize(300, 100);
    widget.show();
    widget.setImageView(&f.view);
    DistributionColormapWidget* bar = widget.histogram()->colourBar();
    paint(bar);
    const int before = f.view.renderCount();
    drag(bar, bar->lowMarkerX(), bar->lowMarkerX() + 30);
    f.view.grab();
    // The drag is three mouse events but one change of the cut, and that may cost one rendering
    // only.
    EXPECT_EQ(f.view.renderCount(), before + 1);
    ASSERT_NE(f.view.displayImage(), nullptr);
    // At zoom 2.0 the whole image would be 4000 x 3000; the rendered part is held to the
    // viewport's 200 x 150.
    EXPECT_LE(f.view.displayImage()->width(), 200);
    EXPECT_LE(f.view.displayImage()->height(), 150);
}

TEST(HistogramWidgets, ReadOnlyBarHasNoMarkersAndOnlyReportsPresses)
{
    // The second argument makes the bar read-only. On an editable bar the drag below would move a
    // cut.
    DistributionColormapWidget bar(nullptr, true);
    OstrelNative::ImageTransform transform(65535);
    const OstrelNative::ImageColormap colormap;
    bar.setTransform(&transform);
    bar.setColormap(&colormap);
    bar.maxValue = 65535;
    bar.resize(200, 20);
    bar.show();
    QSignalSpy clicks(&bar, &DistributionColormapWidget::clicked);
    QSignalSpy lows(&bar, &DistributionColormapWidget::transformLowFracChanged);
    QSignalSpy highs(&bar, &DistributionColormapWidget::transformHighFracChanged);
    drag(&bar, 10, 100);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(lows.count() + highs.count(), 0);
    // A grey ramp from black to white, no marker outline in the middle.
    const QImage shot = bar.grab().toImage();
    // Row 10 is the middle of the bar's height of 20; columns 0 and 199 are its two ends.
    EXPECT_EQ(QColor(shot.pixel(0, 10)).value(), 0);
    EXPECT_GT(QColor(shot.pixel(199, 10)).value(), 250);
}

TEST(HistogramWidgets, RebindingLeavesTheFirstViewsChangesOut)
{
    DocumentView first;
    DocumentView second;
    ImageTransformWidget widget;
    widget.resize(300, 100);
    widget.show();
    widget.setImageView(&first.view);
    widget.setImageView(&second.view);
    // The bar shows the second view by now. A change in the first view must leave this value
    // alone, and the change in the second view then proves that the new link works.
    const float before = widget.histogram()->colourBar()->transform()->lowFraction();
    first.view.on_transformLowFracChanged(0.4f);
    EXPECT_FLOAT_EQ(widget.histogram()->colourBar()->transform()->lowFraction(), before);
    second.view.on_transformLowFracChanged(0.3f);
    EXPECT_FLOAT_EQ(widget.histogram()->colourBar()->transform()->lowFraction(), 0.3f);
    widget.setImageView(nullptr);
    EXPECT_EQ(widget.histogram()->image(), nullptr);
}

// ---------------------------------------------------------------- the dialog

TEST(ImageTransformDialog, SlidersSetTheViewsParametersByTheirScales)
{
    struct Case
    {
        const char* slider;
        int position;
        // A negative value means that this cut is not checked in the row.
        float low, high;
        // Above 0 it is the expected gamma; 0 means that the slider must leave gamma as it was.
        // Position 16384 is a quarter of the way: log10(0.25) + log10(16) / 4 = -0.602 + 0.301 =
        // -0.301, a gamma of about 0.5.
        double gamma;
    };
    // Cuts are position / 65535; gamma is 0.25 at 0, 1 in the middle, 4 at the end, logarithmic.
    const Case cases[] = {
        {"low", 0, 0.0f, -1.0f, 0.0},
        {"low", 6553, 6553.0f / 65535.0f, -1.0f, 0.0},
        {"high", 65535, -1.0f, 1.0f, 0.0},
        {"high", 49151, -1.0f, 49151.0f / 65535.0f, 0.0},
        {"gamma", 0, -1.0f, -1.0f, 0.25},
        {"gamma", 65535, -1.0f, -1.0f, 4.0},
        {"gamma", 16384, -1.0f, -1.0f, std::pow(10.0, std::log10(0.25) + std::log10(16.0) * 16384 / 65535.0)},
        {"gamma", 32768, -1.0f, -1.0f, std::pow(10.0, std::log10(0.25) + std::log10(16.0) * 32768 / 65535.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slider << " " << c.position);
        DocumentView f;
        ImageTransformDialog dialog;
        dialog.setImageView(&f.view, nullptr, f.document.get());
        const ImageTransformParameters before = f.view.imageTransform();
        Form form(dialog);
        Form* ui = &form;
        QSlider* slider = QString(c.slider) == "low" ? ui->lowSlider
                          : QString(c.slider) == "high" ? ui->highSlider
                                                        : ui->gammaSlider;
        // Start elsewhere so that the position really changes.
        slider->setValue(c.position == 0 ? 1000 : 0);
        // QSlider emits valueChanged() only when the value differs, so without the step before it
        // a row could test nothing.
        slider->setValue(c.position);
        const ImageTransformParameters after = f.view.imageTransform();
        if (c.low >= 0.0f) {
            EXPECT_FLOAT_EQ(after.lowFraction, c.low);
        }
        if (c.high >= 0.0f) {
            EXPECT_FLOAT_EQ(after.highFraction, c.high);
        }
        if (c.gamma > 0.0) {
            EXPECT_NEAR(after.gamma, c.gamma, 1e-5);
        } else {
            EXPECT_DOUBLE_EQ(after.gamma, before.gamma);
        }
    }
    // The middle lies between two positions: log10(1 / 0.25) / log10(16) = 0.5, and 0.5 * 65535 =
    // 32767.5 is rounded up.
    EXPECT_EQ(ImageTransformDialog::gammaToPosition(1.0), 32768);
    EXPECT_EQ(ImageTransformDialog::gammaToPosition(0.25), 0);
    EXPECT_EQ(ImageTransformDialog::gammaToPosition(4.0), 65535);
}

TEST(ImageTransformDialog, LowPushesHighAndEditsFollow)
{
    DocumentView f;
    ImageTransformDialog dialog;
    dialog.setImageView(&f.view, nullptr, f.document.get());
    Form form(dialog);
        Form* ui = &form;
    ui->highSlider->setValue(30000);
    ui->lowSlider->setValue(40000);
    // The high cut may not lie below the low one, so moving low to 40000 takes high along from
    // 30000.
    EXPECT_EQ(ui->highSlider->value(), 40000);
    // The transform keeps at least one value between its cuts.
    EXPECT_NEAR(f.view.imageTransform().highFraction, 40000.0f / 65535.0f, 1.01 / 4095);
    EXPECT_FLOAT_EQ(f.view.imageTransform().lowFraction, 40000.0f / 65535.0f);
    // The sliders run to 65535 but the edit shows raw values of this image, up to 4095: 40000 /
    // 65535 * 4095 = 2499.4, shown as 2499.
    EXPECT_EQ(ui->lowLineEdit->text(), QString::number(qRound(40000.0 / 65535.0 * 4095)));

    // A dragged colour-bar marker moves the matching slider, which moves the view.
    emit ui->imageHistrogramWidget->transformLowFracChanged(0.1f);
    // 0.1 * 65535 = 6553.5 becomes position 6554. The view's cut is then 6554 / 65535, a little
    // above 0.1, because it comes from the slider and not straight from the signal.
    EXPECT_EQ(ui->lowSlider->value(), qRound(0.1 * 65535));
    EXPECT_FLOAT_EQ(f.view.imageTransform().lowFraction, qRound(0.1 * 65535) / 65535.0f);
}

TEST(ImageTransformDialog, EditsTakeValidNumbersAndRewriteTheRest)
{
    DocumentView f;
    ImageTransformDialog dialog;
    dialog.setImageView(&f.view, nullptr, f.document.get());
    Form form(dialog);
        Form* ui = &form;

    ui->gammaLineEdit->setText(QStringLiteral("1.5"));
    // setText() does not emit editingFinished(), so the test emits it.
    emit ui->gammaLineEdit->editingFinished();
    const int position = ImageTransformDialog::gammaToPosition(1.5);
    EXPECT_EQ(ui->gammaSlider->value(), position);
    // The typed gamma is turned into a slider position and the view gets the gamma of that
    // position, so it can differ from 1.5 by part of a step. The edit still shows 1.50.
    EXPECT_NEAR(f.view.imageTransform().gamma, ImageTransformDialog::positionToGamma(position), 1e-6);
    EXPECT_EQ(ui->gammaLineEdit->text(), QStringLiteral("1.50"));

    // One number outside 0.25 to 4 and one text that is no number: both leave the slider where it
    // is, and the edit is filled again from the view.
    for (const char* bad : {"5", "bright"}) {
        ui->gammaLineEdit->setText(QString::fromLatin1(bad));
        emit ui->gammaLineEdit->editingFinished();
        EXPECT_EQ(ui->gammaSlider->value(), position);
        EXPECT_EQ(ui->gammaLineEdit->text(), QStringLiteral("%1").arg(f.view.imageTransform().gamma, 0, 'f', 2));
    }

    const float low = f.view.imageTransform().lowFraction;
    // 5000 is above the image's maximum of 4095.
    for (const char* bad : {"5000", "dark"}) {
        ui->lowLineEdit->setText(QString::fromLatin1(bad));
        emit ui->lowLineEdit->editingFinished();
        EXPECT_FLOAT_EQ(f.view.imageTransform().lowFraction, low);
        EXPECT_EQ(ui->lowLineEdit->text(), QString::number(qRound(static_cast<double>(low) * 4095)));
    }
    ui->lowLineEdit->setText(QStringLiteral("819"));
    emit ui->lowLineEdit->editingFinished();
    // 819 / 4095 = 0.2, so the slider goes to 0.2 * 65535 = 13107.
    EXPECT_EQ(ui->lowSlider->value(), qRound(819.0 / 4095.0 * 65535));

    // Without a scaler: raw integers and the image's own units.
    EXPECT_EQ(ui->unitsLineEdit->text(), QStringLiteral("counts"));
    uint16_t least = 0, most = 0;
    f.view.image()->minMax(least, most);
    EXPECT_EQ(ui->minLineEdit->text(), QString::number(least));
    EXPECT_EQ(ui->maxLineEdit->text(), QString::number(most));
    EXPECT_FALSE(ui->calibCheckBox->isEnabled());
}

// A comma desktop: the edits show the files' notation, and a value typed with
// the user's decimal comma is read as meant, never as another number.
TEST(ImageTransformDialog, CommaDecimalsAreReadAsMeant)
{
    // A default-constructed QLocale copies the current default. That default holds for the whole
    // process, so it is put back at the end, or later tests would run with decimal commas.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    DocumentView f;
    ImageTransformDialog dialog;
    dialog.setImageView(&f.view, nullptr, f.document.get());
    Form form(dialog);
    for (const char* typed : {"2,5", "2.5"}) {
        SCOPED_TRACE(typed);
        form.gammaLineEdit->setText(QString::fromLatin1(typed));
        emit form.gammaLineEdit->editingFinished();
        EXPECT_EQ(form.gammaSlider->value(), ImageTransformDialog::gammaToPosition(2.5));
        // Back to gamma 1, so that the second spelling has to move the slider itself and cannot
        // pass on the value left by the first.
        form.gammaSlider->setValue(ImageTransformDialog::gammaToPosition(1.0));
    }
    QLocale::setDefault(previous);
}

TEST(ImageTransformDialog, ScaledValuesBelowTenShowTwoDecimals)
{
    DocumentView f;
    const ThousandthScaler scaler;
    // The dialog gets a pointer to this claim, so the claim is declared first and destroyed after
    // the dialog.
    OstrelNative::RawImageScalerConstClaim claim(*f.view.image(), &scaler);
    ImageTransformDialog dialog;
    dialog.setImageView(&f.view, &claim, f.document.get());
    Form form(dialog);
        Form* ui = &form;
    // The table divides by 1000, so 0.10 and 2.79 stand for raw extremes of about 100 and 2790.
    EXPECT_EQ(ui->minLineEdit->text(), QStringLiteral("0.10"));
    EXPECT_EQ(ui->maxLineEdit->text(), QStringLiteral("2.79"));
    EXPECT_EQ(ui->unitsLineEdit->text(), QStringLiteral("counts"));
    // The cut is shown on the same scale as the limits; a raw integer would have no point.
    EXPECT_TRUE(ui->lowLineEdit->text().contains(QLatin1Char('.')));
}

// OK stores the view's transform in the document; Cancel gives the view back
// the transform it had; Escape and the title-bar button leave the preview on
// the view. Only OK changes the document or the log setting.
TEST(ImageTransformDialog, OkStoresCancelRestoresOtherWaysOutKeepThePreview)
{
    enum Exit { Ok, Cancel, Escape, Close };
    for (Exit exit : {Ok, Cancel, Escape, Close}) {
        SCOPED_TRACE(exit);
        DocumentView f;
        const ImageTransformParameters opening = f.view.imageTransform();
        // The view's and the document's transforms are kept apart: Cancel is measured against the
        // first, an unchanged document against the second.
        const ImageTransformParameters stored = f.document->channelData(0)->transform;
        ImageTransformDialog dialog;
        dialog.setImageView(&f.view, nullptr, f.document.get());
        dialog.show();
        Form form(dialog);
        Form* ui = &form;
        ui->lowSlider->setValue(20000);
        ui->highSlider->setValue(50000);
        ui->gammaSlider->setValue(10000);
        // Flipped from whatever it was, so that it is a change in either case.
        ui->invertCheckBox->setChecked(!opening.invert);
        ui->logCheckBox->setChecked(true);
        const ImageTransformParameters previewed = f.view.imageTransform();
        // If the preview equalled the opening state, restoring it and keeping it could not be told
        // apart.
        ASSERT_NE(previewed.lowFraction, opening.lowFraction);

        switch (exit) {
        case Ok:
            QTest::mouseClick(ui->applyButton, Qt::LeftButton);
            break;
        case Cancel:
            QTest::mouseClick(ui->cancelButton, Qt::LeftButton);
            break;
        case Escape:
            QTest::keyClick(&dialog, Qt::Key_Escape);
            break;
        case Close:
            dialog.close();
            break;
        }
        EXPECT_FALSE(dialog.isVisible());
        const ImageTransformParameters now = f.view.imageTransform();
        const ImageTransformParameters kept = f.document->channelData(0)->transform;
        if (exit == Ok) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_FLOAT_EQ(now.lowFraction, previewed.lowFraction);
            EXPECT_FLOAT_EQ(kept.lowFraction, previewed.lowFraction);
            EXPECT_FLOAT_EQ(kept.highFraction, previewed.highFraction);
            EXPECT_DOUBLE_EQ(kept.gamma, previewed.gamma);
            EXPECT_EQ(kept.invert, previewed.invert);
            EXPECT_TRUE(FKSettings().logTransformDistribution());
        } else {
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
            const ImageTransformParameters shown = exit == Cancel ? opening : previewed;
            EXPECT_FLOAT_EQ(now.lowFraction, shown.lowFraction);
            EXPECT_FLOAT_EQ(now.highFraction, shown.highFraction);
            EXPECT_DOUBLE_EQ(now.gamma, shown.gamma);
            EXPECT_EQ(now.invert, shown.invert);
            EXPECT_FLOAT_EQ(kept.lowFraction, stored.lowFraction);
            EXPECT_FLOAT_EQ(kept.highFraction, stored.highFraction);
            // The Ok round comes first and switches this setting on, so each later round has to
            // begin with it off again.
            EXPECT_FALSE(FKSettings().logTransformDistribution());
        }
    }
}

TEST(ImageTransformDialog, AutoScaleThenOkStoresTheAutomaticCuts)
{
    DocumentView f;
    ImageTransformDialog dialog;
    dialog.setImageView(&f.view, nullptr, f.document.get());
    Form form(dialog);
        Form* ui = &form;
    // Two narrow cuts close to 0, so that the automatic ones can only come from the button.
    ui->lowSlider->setValue(100);
    ui->highSlider->setValue(200);
    QTest::mouseClick(ui->autoScaleButton, Qt::LeftButton);
    QTest::mouseClick(ui->applyButton, Qt::LeftButton);
    // Worked out straight from the image, without the dialog, as an independent reference.
    const OstrelNative::ImageTransform automatic(*f.view.image());
    const ImageTransformParameters kept = f.document->channelData(0)->transform;
    // The cuts pass through whole slider positions, so they may be off by up to one step of 1 /
    // 65535.
    EXPECT_NEAR(kept.lowFraction, automatic.lowFraction(), 1.0 / 65535);
    EXPECT_NEAR(kept.highFraction, automatic.highFraction(), 1.0 / 65535);
    // One step of the gamma slider is a factor of 16^(1/65535), which is about 0.00004 at gamma 1
    // and so within this tolerance.
    EXPECT_NEAR(kept.gamma, automatic.gamma(), 1e-4);
}

// Each value field is wide enough for the widest value it can show, at the
// desktop's font (the suite runs this once more at 144 dpi): a cut value
// would be misread ("3533" for 43533).
TEST(ImageTransformDialog, ValueFieldsShowTheirWidestValuesWhole)
{
    TemporaryHome home;
    ScanDataItem document(QStringLiteral("Deep"));
    // With a maximum of 65535 raw values equal slider positions, so 43533 on the slider must read
    // 43533 in the edit. An image with a maximum of 4095 would never fill five digits.
    document.addChannel(rampImage(400, 300, 65535));
    ImageZoomViewWidget view;
    ViewTest::setViewportSize(view, QSize(200, 150));
    view.showChannel(document, 0);
    ImageTransformDialog dialog;
    dialog.setImageView(&view, nullptr, &document);
    dialog.show();
    // The widths compared below need the layout of the shown window, so wait until it is really on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Form form(dialog);
    // Form has no member for this edit, so it is looked up here.
    auto* high = dialog.findChild<QLineEdit*>(QStringLiteral("highLineEdit"));
    ASSERT_NE(high, nullptr);
    form.highSlider->setValue(43533);
    ASSERT_EQ(high->text(), QStringLiteral("43533"));
    const struct
    {
        QLineEdit* field;
        QString widest;
    } fields[] = {{high, QStringLiteral("65535")}, {form.lowLineEdit, QStringLiteral("65535")},
                  {form.maxLineEdit, form.maxLineEdit->text()}, {form.gammaLineEdit, QStringLiteral("4.00")}};
    for (const auto& c : fields) {
        SCOPED_TRACE(c.field->objectName().toStdString());
        EXPECT_LE(fieldWidthFor(c.field, c.widest), c.field->width());
    }
}

TEST(ImageTransformDialog, Screenshot)
{
    DocumentView f;
    ImageTransformDialog dialog;
    dialog.setImageView(&f.view, nullptr, f.document.get());
    dialog.show();
    QApplication::processEvents();
    const QImage shot = dialog.grab().toImage();
    keepScreenshot(shot, QStringLiteral("image-transform-dialog.png"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Image Transform"));
    EXPECT_TRUE(Form(dialog).imageHistrogramWidget->isVisible());
    // The dialog itself is shown, so false means that the box has been hidden on its own.
    EXPECT_FALSE(Form(dialog).calibCheckBox->isVisible());
    // The histogram shows something besides its white and grey.
    const QImage graph = Form(dialog).imageHistrogramWidget->histogramView()->grab().toImage();
    EXPECT_GT(pixelsOtherThan(graph, QColor(Qt::lightGray).rgb()), 10);
}
