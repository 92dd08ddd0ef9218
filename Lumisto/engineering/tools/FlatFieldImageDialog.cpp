/*
 * Combines the active image with a second one picked from a list and opens the result as a new
 * document: a flat-field correction, a difference, a ratio, or a flat field fitted to their
 * normalised difference. fillImageList has to run first, because it sets mFirst and mDocuments, on
 * which the selection and the OK button depend. Accepting the dialog finds a free name and passes
 * the pair to one of the create methods, which builds a raw image and hands it to
 * CombinedResult::open. In difference and ratio images 65535 is kept for saturated pixels.
 */
#include "tools/FlatFieldImageDialog.h"
#include "ui_FlatFieldImageDialog.h"

#include "tools/CombinedResult.h"
#include "tools/KeptNumberValidator.h"
#include "tools/ToolSupport.h"

#include "document/ScanAttribute.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "results/Plot.h"
#include "settings/DataFolders.h"
#include "saving/GuardedSaveFile.h"
#include "saving/PathAnswers.h"
#include "saving/SaveTexts.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include "corrections/FlatFieldImage.h"
#include "image/ImageTools.h"
#include "image/RawImage.h"
#include "model/NaturalCubicSpline.h"

#include <qwt_picker_machine.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_picker.h>

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

using OstrelNative::FloatPoint;
using OstrelNative::RawImage;
using OstrelNative::RawImageClaim;
using OstrelNative::RawImageConstClaim;

namespace {

// One above the 16-bit range, so in the wider work values it can mark a saturated pixel without
// matching a real difference, which ends at 65535.
constexpr int kSaturatedWork = 65536;

// 2.5 becomes 3 and −2.5 becomes −3. A plain floor(x + 0.5) would turn −2.5 into −2 and treat the
// two signs differently.
int64_t roundHalfAway(double x)
{
    return x >= 0.0 ? static_cast<int64_t>(std::floor(x + 0.5)) : -static_cast<int64_t>(std::floor(-x + 0.5));
}

} // namespace

FlatFieldImageDialog::FlatFieldImageDialog(ApplicationWindow* app, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , ui(std::make_unique<Ui::FlatFieldImageDialog>())
    , mApp(ToolSupport::application(app))
    , mModel(new QStandardItemModel(0, 2, this))
{
    ui->setupUi(this);
    setWindowTitle(tr("Flat Field Image"));
    mModeGroup = new QButtonGroup(this);
    mModeGroup->setExclusive(true);
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(ui->flatRadioButton), static_cast<QAbstractButton*>(ui->diffRadioButton),
          static_cast<QAbstractButton*>(ui->ratioRadioButton), static_cast<QAbstractButton*>(ui->flatDiffRadioButton)})
        mModeGroup->addButton(button);
    // Checking the button in code does not emit clicked, so the page that belongs to it is set by
    // hand. Page numbers 0 to 3 match those in the clicked slots below.
    ui->flatDiffRadioButton->setChecked(true);
    ui->stackedWidget->setCurrentIndex(3);
    ui->minLineEdit->setText(QString::number(0.1));
    ui->maxLineEdit->setText(QString::number(0.9));
    new KeptNumberValidator(ui->minLineEdit);
    new KeptNumberValidator(ui->maxLineEdit);
    new KeptNumberValidator(ui->offsetLineEdit, KeptNumberValidator::Whole);
    setFileNameValidator(ui->lineEdit);
    CombinedResult::setUpDocumentList(ui->treeView, mModel, QAbstractItemView::SingleSelection);
}

FlatFieldImageDialog::~FlatFieldImageDialog() = default;

// Takes the active document as image 1. Without a document or a channel 0 it disables OK and
// returns false before the dialog is shown. With no partner document the dialog still appears and
// the result is true, but OK is disabled.
bool FlatFieldImageDialog::fillImageList()
{
    QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok);
    mFirst = ToolSupport::activeDocument(mApp);
    if (!mFirst || !mFirst->channelImage(0)) {
        mFirst = nullptr;
        ok->setEnabled(false);
        return false;
    }
    mDocuments = CombinedResult::compatibleDocuments(mApp, mFirst);
    ui->file1Label->setText(mFirst->name());
    CombinedResult::listDocuments(mModel, mDocuments);
    if (mDocuments.empty())
        ok->setEnabled(false);
    else
        connect(ui->treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &FlatFieldImageDialog::selectionChanged);
    show();
    // Comes after the connection above, so that selecting the first row already fills in the
    // proposed name.
    CombinedResult::selectFirstDocument(ui->treeView, mModel);
    return true;
}

// The row doubles as the index into mDocuments, so the model and the vector must keep the same
// order. −1 means nothing is selected.
int FlatFieldImageDialog::currentRow() const
{
    const QModelIndexList rows = ui->treeView->selectionModel()->selectedRows(0);
    return rows.isEmpty() ? -1 : rows.first().row();
}

QString FlatFieldImageDialog::resultName() const
{
    return ui->lineEdit->text();
}

bool FlatFieldImageDialog::isNameUnique(const QString& name) const
{
    return ToolSupport::uniqueNewDocumentName(mApp, name) == name;
}

void FlatFieldImageDialog::selectionChanged(const QItemSelection&, const QItemSelection&)
{
    const int row = currentRow();
    if (row < 0 || row >= static_cast<int>(mDocuments.size()) || !mFirst)
        return;
    // Both names go into one arg call, so a '%2' inside the first name is not taken for a
    // placeholder.
    ui->lineEdit->setText(QStringLiteral("%1+%2").arg(mFirst->name(), mDocuments[row]->name()));
}

// These four slots are connected through their names in setupUi; renaming one of them or its
// button cuts the connection without a compile error.
void FlatFieldImageDialog::on_flatRadioButton_clicked() { ui->stackedWidget->setCurrentIndex(0); }
void FlatFieldImageDialog::on_diffRadioButton_clicked() { ui->stackedWidget->setCurrentIndex(1); }
void FlatFieldImageDialog::on_ratioRadioButton_clicked() { ui->stackedWidget->setCurrentIndex(2); }
void FlatFieldImageDialog::on_flatDiffRadioButton_clicked() { ui->stackedWidget->setCurrentIndex(3); }

void FlatFieldImageDialog::on_buttonBox_accepted()
{
    const int row = currentRow();
    if (row < 0 || row >= static_cast<int>(mDocuments.size()) || !mFirst)
        return;
    ScanDataItem* second = mDocuments[row];
    QString name = resultName();
    // The number is appended to the typed text, not to the last attempt: "A+B" gives "A+B [1]",
    // then "A+B [2]".
    for (int n = 1; !isNameUnique(name); ++n)
        name = QStringLiteral("%1 [%2]").arg(ui->lineEdit->text()).arg(n);

    if (ui->flatRadioButton->isChecked())
        createFlatFieldImage(mFirst, second, name);
    else if (ui->flatDiffRadioButton->isChecked())
        createFlatFromDifferences(mFirst, second, name);
    else
        createDiffOrRatioImage(mFirst, second, name, ui->ratioRadioButton->isChecked());
}

namespace {

// The first document's attributes with its "Flat Field" entry extended by the
// text, or a new entry when it has none.
std::vector<ScanAttribute> flatFieldAttributes(const ScanImage& first, const QString& extension,
                                               const QString& newValue)
{
    const ScanAttributeInfo flat = scanAttributeInfo(AttributeFlatField);
    std::vector<ScanAttribute> attributes = first.attributes();
    bool found = false;
    for (ScanAttribute& attribute : attributes) {
        // Entries are matched by display name. A value "X" becomes "X flatted with B", so repeated
        // corrections add up in the text instead of replacing each other.
        if (attribute.displayName == flat.displayName) {
            attribute.value = attribute.value.toString() + extension;
            found = true;
        }
    }
    if (!found)
        attributes.push_back(ScanAttribute{flat.displayName, flat.key, flat.type, newValue});
    return attributes;
}

} // namespace

std::unique_ptr<RawImage> FlatFieldImageDialog::applyFlatField(const RawImage& first, const RawImage& second)
{
    try {
        auto flat = std::make_unique<OstrelNative::SubsampledFlatFieldImage>(second.size(), first.maxValue(), true);
        flat->copyPixels(second);
        if (ui->subFlatCheckBox->isChecked()) {
            // For 1000 columns and 800 rows this is 101 × 126 + 4 = 12730 bytes. The first factor
            // is widened so that the product is formed in 64 bits. Encoder and decoder below get
            // the same step of 8 and the same length, and have to agree on both.
            const int64_t length = int64_t(flat->height() / 8 + 1) * (flat->width() / 8 + 1) + 4;
            std::vector<uint8_t> buffer(static_cast<std::size_t>(length));
            flat->toSubsampledData(8, buffer.data(), length);
            OstrelNative::SubsampledFlatFieldImage decoded(second.size(), first.maxValue(), buffer.data(), length, 8,
                                                           true);
            // From here the correction works with what survived the reduction, not with the full
            // second image.
            flat->copyPixels(decoded);
        }
        auto corrected = std::make_unique<RawImage>(first, true);
        flat->apply(*corrected, 0, 0);
        flat.reset();
        if (ui->cropCheckBox->isChecked()) {
            OstrelNative::ImageTools tools(corrected.get());
            // Keeps the full width and leaves out 50 rows at the top and at the bottom: with 1000
            // rows the bounds are 50 and 949, the larger one passed first.
            std::unique_ptr<RawImage> cropped = tools.crop(0, corrected->height() - 51, corrected->width() - 1, 50);
            if (!cropped)
                return nullptr;
            return cropped;
        }
        return corrected;
    } catch (...) {
        // Every exception ends here as null, and createFlatFieldImage then opens nothing.
        return nullptr;
    }
}

void FlatFieldImageDialog::createFlatFieldImage(ScanDataItem* first, ScanDataItem* second, const QString& name)
{
    ScanImage* firstImage = first->channelImage(0);
    std::unique_ptr<RawImage> image = applyFlatField(*firstImage->rawImage(), *second->channelImage(0)->rawImage());
    if (!image)
        return;
    float widthMm = firstImage->widthMm();
    float heightMm = firstImage->heightMm();
    if (ui->cropCheckBox->isChecked()) {
        // The size in millimetres shrinks with the pixels, so the size of one pixel stays the
        // same: 100 mm over 1000 rows become 90 mm over 900.
        widthMm = widthMm * image->width() / std::max(1, firstImage->width());
        heightMm = heightMm * image->height() / std::max(1, firstImage->height());
    }
    const auto attributes = flatFieldAttributes(*firstImage, QStringLiteral(" flatted with ") + second->name(),
                                                QStringLiteral("Flatted with ") + second->name());
    const QString description =
        QStringLiteral("Flatted image:\nImage 1: %1\nImage 2: %2").arg(first->name(), second->name());
    CombinedResult::open(mApp, first, image.release(), name, description, widthMm, heightMm, attributes);
}

// Stores a difference of 0 as 30000, so that negative differences fit into unsigned pixels; scale
// tells the caller by how much the differences were shrunk. Both images are read with the first
// one's pixel count, so they must be equal in size.
std::unique_ptr<RawImage> FlatFieldImageDialog::diffImage(const RawImage& first, const RawImage& second, double& scale)
{
    const int64_t count = first.pixelCount();
    std::vector<int32_t> work(static_cast<std::size_t>(count));
    // Each starts at the far end of its range, so with nothing but saturated pixels neither limit
    // below is passed and no scaling happens.
    int32_t smallest = 65535;
    int32_t largest = -65535;
    {
        const RawImageConstClaim a(first);
        const RawImageConstClaim b(second);
        const uint16_t* pa = a.data();
        const uint16_t* pb = b.data();
        for (int64_t i = 0; i < count; ++i) {
            if (pa[i] >= first.dataCeiling() || pb[i] >= second.dataCeiling()) {
                work[i] = kSaturatedWork;
                continue;
            }
            const int32_t d = int32_t(pa[i]) - int32_t(pb[i]);
            work[i] = d;
            smallest = std::min(smallest, d);
            largest = std::max(largest, d);
        }
    }
    scale = 1.0;
    bool scaled = false;
    // There is room for 30000 downward and 35534 upward. For differences from −60000 to 50000 the
    // two factors are 0.5 and 0.71; the smaller one wins, and the extremes are stored as 0 and
    // 55000.
    if (smallest < -30000) {
        scale = -30000.0 / smallest;
        scaled = true;
    }
    // The top stays one short of 65535, which marks saturation.
    if (largest > 35534) {
        if (35534.0 / largest < scale)
            scale = 35534.0 / largest;
        scaled = true;
    }

    auto result = OstrelNative::createRawImage(first.size(), 65535);
    RawImageClaim claim(*result);
    uint16_t* out = claim.data();
    for (int64_t i = 0; i < count; ++i) {
        int64_t v;
        if (work[i] > 65535)
            v = 65535;
        else if (scaled)
            v = 30000 + roundHalfAway(work[i] * scale);
        else
            v = 30000 + work[i];
        out[i] = static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
    }
    return result;
}

// Writes 100 times a signed ratio plus the typed offset into each unsaturated pixel. The caller
// sets the two percentiles in statistics beforehand; the averages and the count are filled in
// here.
std::unique_ptr<RawImage> FlatFieldImageDialog::ratioImage(const RawImage& first, const RawImage& second,
                                                           RatioStatistics& statistics)
{
    uint16_t min1 = 0, max1 = 0, min2 = 0, max2 = 0;
    first.minMax(min1, max1);
    second.minMax(min2, max2);
    // A percentile typed past 0 or 1 (up to the largest number a field
    // reads) reaches no further than the pixel values do.
    const auto pixelValue = [](double value) {
        return static_cast<uint16_t>(std::isnan(value) ? 0.0 : std::clamp(std::trunc(value), 0.0, 65535.0));
    };
    // The upper bound is counted from the lower one, not from the minimum. For values from 1000 to
    // 11000 with 0.1 and 0.9, low is 1000 + 1000 = 2000 and high is 2000 + 9000 = 11000.
    const auto limits = [&statistics, &pixelValue](uint16_t minimum, uint16_t maximum, uint16_t& low,
                                                   uint16_t& high) {
        const double range = double(maximum) - minimum;
        low = pixelValue(minimum + statistics.minPercentile * range);
        high = pixelValue(low + statistics.maxPercentile * range);
    };
    uint16_t low1, high1, low2, high2;
    limits(min1, max1, low1, high1);
    limits(min2, max2, low2, high2);

    const bool limited = ui->limitRatioCheckBox->isChecked();
    const int offset = int(KeptNumberValidator::numberOf(ui->offsetLineEdit));

    const int64_t count = first.pixelCount();
    auto result = OstrelNative::createRawImage(first.size(), 65535);
    double sumA = 0.0, sumB = 0.0, sumQ = 0.0, sumQ2 = 0.0;
    int counted = 0;
    {
        const RawImageConstClaim ca(first);
        const RawImageConstClaim cb(second);
        RawImageClaim claim(*result);
        const uint16_t* pa = ca.data();
        const uint16_t* pb = cb.data();
        uint16_t* out = claim.data();
        for (int64_t i = 0; i < count; ++i) {
            const uint16_t a = pa[i];
            const uint16_t b = pb[i];
            int64_t work;
            if (a >= first.dataCeiling() || b >= second.dataCeiling()) {
                // With the limit on, a saturated pixel ends at the bare offset, like a pixel
                // outside the bounds; otherwise it carries the saturation mark.
                work = limited ? 0 : kSaturatedWork;
            } else {
                double q = 0.0;
                // The larger value is divided by the smaller, and the sign tells which was larger:
                // 200 to 100 gives 2, 100 to 200 gives −2, and equal pixels give −1. With a zero
                // on either side q stays 0, which also keeps the pixel out of the statistics.
                if (a != 0 && b != 0)
                    q = a > b ? double(a) / b : -(double(b) / a);
                int64_t v = static_cast<int64_t>(100.0 * q);
                // A pixel counts only when both values lie inside the bounds of their own image.
                // The limit box changes what is drawn for the others, not the statistics.
                if (low1 <= a && a <= high1 && low2 <= b && b <= high2 && q != 0.0) {
                    ++counted;
                    sumA += a;
                    sumB += b;
                    // The statistics use the plain quotient: 100 to 200 adds 0.5 here, although
                    // the picture is built from −2.
                    const double plain = double(a) / b;
                    sumQ += plain;
                    sumQ2 += plain * plain;
                } else if (limited) {
                    v = 0;
                }
                // Held at 65535 so that a very large ratio cannot be mistaken for the mark 65536.
                work = std::min<int64_t>(v, 65535);
            }
            // Only saturation reaches 65535; all other pixels stop at 65534. With an offset of
            // 1000 a ratio of 2 is stored as 1200 and −2 as 800, while a negative sum becomes 0.
            if (work >= kSaturatedWork)
                out[i] = 65535;
            else
                out[i] = static_cast<uint16_t>(std::clamp<int64_t>(work + offset, 0, 65534));
        }
    }
    statistics.count = counted;
    // Without a counted pixel there is nothing to average.
    statistics.averageRatio = counted ? sumQ / counted : 0.0;
    // Deviation over the whole counted set, from running sums: ratios 1 and 3 give the sums 4 and
    // 10, and (10 − 16 / 2) / 2 = 1. fabs keeps a tiny negative rounding error out of the root.
    statistics.stdDev = counted ? std::sqrt(std::fabs(sumQ2 - sumQ * sumQ / counted) / counted) : 0.0;
    statistics.sumRatio = sumB > 0.0 ? sumA / sumB : 0.0;
    return result;
}

void FlatFieldImageDialog::createDiffOrRatioImage(ScanDataItem* first, ScanDataItem* second, const QString& name,
                                                  bool ratio)
{
    ScanImage* firstImage = first->channelImage(0);
    const RawImage& a = *firstImage->rawImage();
    const RawImage& b = *second->channelImage(0)->rawImage();
    std::unique_ptr<RawImage> image;
    QString message;
    if (ratio) {
        RatioStatistics statistics;
        statistics.minPercentile = KeptNumberValidator::numberOf(ui->minLineEdit);
        statistics.maxPercentile = KeptNumberValidator::numberOf(ui->maxLineEdit);
        image = ratioImage(a, b, statistics);
        message = QStringLiteral("Average Ratio: %1\nStd Dev: %2\nSum Ratio: %3\nCount: %4")
                      .arg(statistics.averageRatio, 0, 'g')
                      .arg(statistics.stdDev, 0, 'g')
                      .arg(statistics.sumRatio, 0, 'g')
                      .arg(statistics.count);
    } else {
        double scale = 1.0;
        image = diffImage(a, b, scale);
        if (scale != 1.0)
            message = QStringLiteral("Scale Factor: %1").arg(scale, 0, 'g');
    }
    const QString kind = ratio ? QStringLiteral("Ratioed") : QStringLiteral("Diffed");
    const std::vector<ScanAttribute> attributes{
        ScanAttribute{QStringLiteral("Processed"), QStringLiteral("processed"), 0, kind}};
    const QString description = QStringLiteral("%1 images:\nImage 1: %2\nImage 2: %3\n%4")
                                    .arg(kind, first->name(), second->name(), message);
    CombinedResult::open(mApp, first, image.release(), name, description, firstImage->widthMm(), firstImage->heightMm(), attributes);
    mLastMessage = message;
    if (!message.isEmpty())
        Dialogs::information(this, tr("Message"), message);
}

// Brings both images to a centre level of 10000, subtracts them and moves the result up so that
// the smallest value becomes at least 0. Adding shift, which is 0 or negative, to a stored pixel
// gives the difference back, in hundredths of a percent of the centre level, unless the pixel was
// cut off at the top.
std::unique_ptr<RawImage> FlatFieldImageDialog::normalizedDiffImage(const RawImage& first, const RawImage& second,
                                                                    int& shift)
{
    const int w = first.width();
    const int h = first.height();
    double sum1 = 0.0, sum2 = 0.0;
    {
        const RawImageConstClaim a(first);
        const RawImageConstClaim b(second);
        for (int y = h / 2 - 5; y < h / 2 + 5; ++y)
            for (int x = w / 2 - 5; x < w / 2 + 5; ++x) {
                if (x < 0 || y < 0 || x >= w || y >= h)
                    continue;
                sum1 += a.pixel(x, y);
                sum2 += b.pixel(x, y);
            }
    }
    // A dark centre gives no level to normalise to.
    if (!(sum1 > 0.0) || !(sum2 > 0.0))
        return nullptr;
    // The sum over the middle 10 × 10 pixels becomes a mean. A mean of 20000 gives the factor 0.5,
    // so a pixel of 22000 counts as 11000; against a partner pixel at its own centre level the
    // difference is 1000, or 10 %.
    const double t1 = 10000.0 / (sum1 / 100.0);
    const double t2 = 10000.0 / (sum2 / 100.0);
    const int64_t count = first.pixelCount();
    std::vector<int64_t> k(static_cast<std::size_t>(count));
    // Starting at 0 keeps e from being positive, so k[i] − e is never negative.
    int64_t e = 0;
    {
        const RawImageConstClaim a(first);
        const RawImageConstClaim b(second);
        for (int64_t i = 0; i < count; ++i) {
            k[i] = static_cast<int64_t>(a.data()[i] * t1 - b.data()[i] * t2);
            e = std::min(e, k[i]);
        }
    }
    auto result = OstrelNative::createRawImage(first.size(), 65535);
    RawImageClaim claim(*result);
    // Differences past the 16-bit range are kept at its top.
    for (int64_t i = 0; i < count; ++i)
        claim.data()[i] = static_cast<uint16_t>(std::min<int64_t>(k[i] - e, 65535));
    // A very dark centre can push e past the range of int: a sum of 1 gives the factor 1000000,
    // and a pixel of 65535 then counts as 65535000000.
    shift = static_cast<int>(std::max<int64_t>(e, std::numeric_limits<int>::min()));
    return result;
}

// Follows both diagonals from the middle column to the right edge and averages the two. shift must
// be the value normalizedDiffImage returned for this very image. For an empty image nothing is
// appended.
void FlatFieldImageDialog::diagonalProfile(const RawImage& diff, int shift, QVector<double>& distances,
                                           QVector<double>& percents)
{
    const double W = diff.width();
    const double H = diff.height();
    const int w = diff.width();
    const int h = diff.height();
    if (w <= 0 || h <= 0)
        return;
    const double cx = W / 2.0;
    const double cy = H / 2.0;
    const double slope = H / W;
    const RawImageConstClaim claim(diff);
    for (int x = w / 2; x < w; ++x) {
        const double y1 = x * slope;
        // The second diagonal mirrors the first about the middle row, one row lower: with a height
        // of 100, row 60 is paired with row 41.
        const double y2 = 2.0 * cy - y1 + 1.0;
        // The far columns of a wide image round to a row past the image.
        const int r1 = static_cast<int>(std::clamp<int64_t>(roundHalfAway(y1), 0, h - 1));
        const int r2 = static_cast<int>(std::clamp<int64_t>(roundHalfAway(y2), 0, h - 1));
        // Each value averages up to 21 columns. The window is cut at the image border, so n is
        // counted anew; the last column of a wide image has 11.
        const int from = std::max(x - 10, 0);
        const int to = std::min(x + 10, w - 1);
        const int64_t n = to - from + 1;
        int64_t s1 = 0, s2 = 0;
        for (int c = from; c <= to; ++c) {
            s1 += int64_t(claim.pixel(c, r1)) + shift;
            s2 += int64_t(claim.pixel(c, r2)) + shift;
        }
        const int64_t m1 = s1 / n;
        const int64_t m2 = s2 / n;
        double distance = std::sqrt((cx - x) * (cx - x) + (cy - y1) * (cy - y1));
        // With an odd width the first column lies left of the centre: for w = 5, columns 2 and 3
        // are both half a column away from 2.5. The sign keeps the distances rising instead of
        // repeating.
        if (x < cx)
            distance = -distance;
        distances.append(distance);
        // Means of 1000 and 1200 give 11, a percentage of the centre level.
        percents.append((m1 + m2) * 0.5 / 100.0);
    }
}

// Writes the sampled points out and reads replacement points back; true only when at least three
// came in. A failed write is reported, but the reading still goes ahead.
bool FlatFieldImageDialog::exchangePoints(const std::vector<FloatPoint>& sampled, std::vector<FloatPoint>& input)
{
    // Both files lie in the program's current folder, the one it was started
    // in. Where that folder is gone or does not answer, the points cannot be
    // written, and the user hears so instead of looking for a file that is
    // not there.
    input.clear();
    const QString started = startFolder();
    const QString folder = started.isEmpty() ? QString()
                                             : PathAnswers::shared().firstAnsweringFolder({{started, {}}});
    if (folder.isEmpty()) {
        ToolSupport::showError(this, withCause(tr("Unable to write file."),
                                               tr("The folder the program was started in cannot be reached.")));
        return false;
    }
    {
        GuardedSaveFile file(QDir(folder).filePath(QStringLiteral("spline_output.txt")));
        bool written = file.open(QIODevice::WriteOnly | QIODevice::Text);
        if (written) {
            QTextStream stream(&file);
            stream.setLocale(QLocale::c());
            for (const FloatPoint& p : sampled)
                stream << p.x << '\t' << p.y << '\n';
            // Flushed before the status is read, since text still in the buffer cannot have failed
            // yet, and before the commit, which needs it in the file.
            stream.flush();
            written = stream.status() == QTextStream::Ok && commitSaveFile(file);
        }
        if (!written)
            ToolSupport::showError(this, withCause(tr("Unable to write file."), saveFileFailure(file)));
    }
    // Replacement points are optional: no file, no points. A file that is
    // there but cannot be read is told, so the sampled points are not taken
    // for the user's without a word.
    QFile file(QDir(folder).filePath(QStringLiteral("spline_input.txt")));
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ToolSupport::showError(this, withCause(tr("Unable to read file '%1'.").arg(file.fileName()), file.errorString()));
        return false;
    }
    QTextStream stream(&file);
    // A point list is a few lines; a huge file is not one.
    for (int lines = 0; !stream.atEnd() && lines < 100000; ++lines) {
        const QStringList fields = stream.readLine().split(QLatin1Char('\t'));
        if (fields.size() < 2)
            continue;
        bool okX = false, okY = false;
        const float x = fields[0].toFloat(&okX);
        const float y = fields[1].toFloat(&okY);
        // A field that is not a finite number becomes 0 and its point stays in the list; only
        // lines without a tab are skipped. The order of the lines is kept.
        input.emplace_back(okX && std::isfinite(x) ? x : 0.0f, okY && std::isfinite(y) ? y : 0.0f);
    }
    return input.size() >= 3;
}

// Opens the normalised difference itself when createTraceCheckBox is checked. Otherwise it takes
// the diagonal profile, lets the user judge the curves and opens a flat field built from the
// points instead. Cancel opens nothing.
void FlatFieldImageDialog::createFlatFromDifferences(ScanDataItem* first, ScanDataItem* second, const QString& name)
{
    ScanImage* firstImage = first->channelImage(0);
    const RawImage& a = *firstImage->rawImage();
    int shift = 0;
    std::unique_ptr<RawImage> diff = normalizedDiffImage(a, *second->channelImage(0)->rawImage(), shift);
    if (!diff) {
        ToolSupport::showError(this, tr("The centre of an image is black; the images cannot be normalised."));
        return;
    }

    if (!ui->createTraceCheckBox->isChecked()) {
        QVector<double> distances, percents;
        diagonalProfile(*diff, shift, distances, percents);
        if (distances.isEmpty())
            return;
        std::vector<FloatPoint> sampled;
        const int count = distances.size();
        // Fifteen samples run from the first to the last distance: 701 distances give a step of 50
        // and the indexes 0, 50 and so on to 700. Fractions are cut off, so the index stays inside
        // the vectors.
        const double step = (count - 1) / 14.0;
        for (int j = 0; j <= 14; ++j) {
            const double p = j * step;
            const int k = static_cast<int>(p);
            sampled.emplace_back(static_cast<float>(distances[k]), static_cast<float>(percents[k]));
            qDebug() << j << "@(X= " << p << ") = " << sampled.back().x << ", " << sampled.back().y;
        }
        std::vector<FloatPoint> input;
        // When this is false, input may still hold one or two points, so the flag decides which
        // list is used, not whether the vector is empty.
        const bool useInput = exchangePoints(sampled, input);

        OstrelNative::NaturalCubicSpline splineA(false);
        splineA.setPoints(sampled);
        splineA.computeCoefficients();
        QVector<double> interpolated;
        for (double d : distances)
            interpolated.append(splineA.evaluate(d));

        QDialog plotDialog;
        auto* layout = new QVBoxLayout(&plotDialog);
        auto* plot = new Plot(&plotDialog);
        layout->addWidget(plot);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &plotDialog);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, &plotDialog, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, &plotDialog, &QDialog::reject);
        auto* picker = new QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::CrossRubberBand,
                                         QwtPicker::ActiveOnly, plot->canvas());
        picker->setStateMachine(new QwtPickerDragPointMachine);
        picker->setRubberBandPen(QPen(Qt::yellow));
        picker->setTrackerPen(QPen(Qt::white));

        QVector<double> xs, ys;
        for (const FloatPoint& p : sampled) {
            xs.append(p.x);
            ys.append(p.y);
        }
        plot->addCurve(Qt::red, distances, percents, QStringLiteral("Right Diagonals"), QwtPlotCurve::Lines,
                       QwtSymbol::NoSymbol, false);
        plot->addCurve(Qt::green, distances, interpolated, QStringLiteral("Interpolated"), QwtPlotCurve::Lines,
                       QwtSymbol::NoSymbol, false);
        plot->addCurve(Qt::green, xs, ys, QStringLiteral("Interpolated Pts"), QwtPlotCurve::NoCurve,
                       QwtSymbol::Rect, false);
        if (useInput) {
            OstrelNative::NaturalCubicSpline splineB(false);
            splineB.setPoints(input);
            splineB.computeCoefficients();
            QVector<double> inputInterpolated, ix, iy;
            // Past this x the drawn curve keeps the value it has there; distances below the first
            // x are not limited. The last line read is taken as the right end, so the points have
            // to be listed by rising x.
            const double lastX = input.back().x;
            for (double d : distances)
                inputInterpolated.append(splineB.evaluate(std::min(d, lastX)));
            for (const FloatPoint& p : input) {
                ix.append(p.x);
                iy.append(p.y);
            }
            plot->addCurve(Qt::blue, distances, inputInterpolated, QStringLiteral("Input Interpolated"),
                           QwtPlotCurve::Lines, QwtSymbol::NoSymbol, false);
            plot->addCurve(Qt::blue, ix, iy, QStringLiteral("Input Interpolated Pts"), QwtPlotCurve::NoCurve,
                           QwtSymbol::Triangle, false);
        }
        plotDialog.setMinimumSize(300, 200);
        plotDialog.resize(800, 600);
        if (Dialogs::exec(plotDialog) != QDialog::Accepted)
            return;

        const std::vector<FloatPoint>& points = useInput ? input : sampled;
        // The difference has served its purpose as the source of the profile. Its image, of the
        // same size as the first, now takes over the pixels of the flat field and becomes the
        // result.
        OstrelNative::SplinedFlatFieldImage flat(a.size(), a.maxValue(), a, points, true);
        diff->copyPixels(flat);
    }

    const auto attributes = flatFieldAttributes(*firstImage, QStringLiteral(" flat diffed with ") + second->name(),
                                                QStringLiteral("flat diffed with ") + second->name());
    const QString description =
        QStringLiteral("Flat Diffed image:\nImage 1: %1\nImage 2: %2").arg(first->name(), second->name());
    CombinedResult::open(mApp, first, diff.release(), name, description, firstImage->widthMm(), firstImage->heightMm(), attributes);
}
