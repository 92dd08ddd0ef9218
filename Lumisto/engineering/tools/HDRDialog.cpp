/*
 * Builds one wide-range image from several exposures picked in a list. fillImageList has to run
 * first: it sets mFirst and mDocuments, which the naming, selection and merging code share, a list
 * row serving as an index into mDocuments. Accepting passes the chosen rows to createHdrDocument,
 * where mergeImages sorts the images by mean and folds them together through mergePair from the
 * brightest down. The result opens as a new document, and the source images are only read.
 */
#include "tools/HDRDialog.h"
#include "ui_HDRDialog.h"

#include "tools/CombinedResult.h"
#include "tools/ToolSupport.h"

#include "document/ScanAttribute.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "settings/DataFolders.h"
#include "widgets/ApplicationWindow.h"

#include "image/RawImage.h"

#include <QDebug>
#include <QPushButton>
#include <QStandardItemModel>

#include <algorithm>
#include <map>

using OstrelNative::RawImage;
using OstrelNative::RawImageClaim;
using OstrelNative::RawImageConstClaim;

HDRDialog::HDRDialog(ApplicationWindow* app, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , ui(std::make_unique<Ui::HDRDialog>())
    , mApp(ToolSupport::application(app))
    , mModel(new QStandardItemModel(0, 2, this))
{
    ui->setupUi(this);
    setWindowTitle(tr("Create HDR Image"));
    setFileNameValidator(ui->lineEdit);
    CombinedResult::setUpDocumentList(ui->treeView, mModel, QAbstractItemView::ExtendedSelection);
}

// Defaulted here because unique_ptr needs the complete Ui::HDRDialog to delete it, and the header
// only declares that type.
HDRDialog::~HDRDialog() = default;

bool HDRDialog::fillImageList()
{
    QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok);
    mFirst = ToolSupport::activeDocument(mApp);
    // mFirst is cleared when channel 0 is absent, since the other methods take a non-null mFirst
    // to mean that there is an image to merge.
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
                &HDRDialog::selectionChanged);
    show();
    // Comes after the connection, so that a selection made here reaches selectionChanged and fills
    // in the proposed name.
    CombinedResult::selectFirstDocument(ui->treeView, mModel);
    return true;
}

QList<int> HDRDialog::currentRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : ui->treeView->selectionModel()->selectedRows(0))
        rows << index.row();
    return rows;
}

QString HDRDialog::resultName() const
{
    return ui->lineEdit->text();
}

bool HDRDialog::isNameUnique(const QString& name) const
{
    return ToolSupport::uniqueNewDocumentName(mApp, name) == name;
}

void HDRDialog::selectionChanged(const QItemSelection&, const QItemSelection&)
{
    if (!mFirst)
        return;
    // Rebuilt from the whole selection, because the arguments carry only the change: A with B and
    // C selected gives "A+B+C". Text typed earlier is replaced.
    QString name = mFirst->name();
    for (int row : currentRows())
        if (row >= 0 && row < static_cast<int>(mDocuments.size()))
            name += QStringLiteral("+%1").arg(mDocuments[row]->name());
    ui->lineEdit->setText(name);
}

void HDRDialog::on_buttonBox_accepted()
{
    QList<int> rows;
    for (int row : currentRows())
        if (row >= 0 && row < static_cast<int>(mDocuments.size()))
            rows << row;
    if (rows.isEmpty() || !mFirst)
        return;
    QString name = resultName();
    // Each try starts again from the typed text, so suffixes do not pile up: "A", then "A [1]",
    // then "A [2]".
    for (int n = 1; !isNameUnique(name); ++n)
        name = QStringLiteral("%1 [%2]").arg(ui->lineEdit->text()).arg(n);
    createHdrDocument(mFirst, rows, name);
}

std::unique_ptr<RawImage> HDRDialog::scaleTo16Bits(const RawImage& image)
{
    // A maximum of 4095 gives 65536 / 4096 = 16, so 100 becomes 1600; a maximum of 65535 gives 1
    // and leaves the values alone. The min below keeps a pixel above the stated maximum from
    // overflowing uint16_t.
    const double factor = 65536.0 / (double(image.maxValue()) + 1.0);
    qDebug() << "16 Bit multiplier = " << factor;
    auto result = std::make_unique<RawImage>(image, false);
    {
        const RawImageConstClaim source(image);
        RawImageClaim target(*result);
        const int64_t count = source.pixelCount();
        for (int64_t i = 0; i < count; ++i)
            target.data()[i] = static_cast<uint16_t>(std::min(65535.0, source.data()[i] * factor));
    }
    result->setMaxValue(65535);
    result->setDataCeiling(65535);
    return result;
}

std::unique_ptr<RawImage> HDRDialog::mergePair(const RawImage& acc, const RawImage& next)
{
    // For m = 4095 the window runs from 40 to 3891 in integer arithmetic. Values close to black or
    // to the limit are a poor measure of relative exposure, so they are kept out of the ratio.
    const uint16_t m = acc.maxValue();
    const uint16_t low = m / 100;
    const uint16_t high = m - m / 20;
    qDebug() << "lowCutOff = " << low << ", highCutOff = " << high;

    const RawImageConstClaim ca(acc);
    const RawImageConstClaim cn(next);
    // The count comes from acc alone, so next must have the same pixel size.
    const int64_t count = ca.pixelCount();
    const uint16_t* pa = ca.data();
    const uint16_t* pn = cn.data();
    double sumA = 0.0, sumN = 0.0;
    int64_t n = 0;
    for (int64_t i = 0; i < count; ++i) {
        if (low <= pa[i] && pa[i] <= high && low <= pn[i] && pn[i] <= high) {
            ++n;
            sumA += pa[i];
            sumN += pn[i];
        }
    }
    // Without pixels inside both windows the images' overall levels set the
    // ratio; two black images merge at 1.
    if (n == 0 || !(sumN > 0.0) || !(sumA > 0.0)) {
        sumA = acc.mean();
        sumN = next.mean();
    }
    double ratio = (sumA > 0.0 && sumN > 0.0) ? sumA / sumN : 1.0;
    const uint16_t* bright = pn;
    const uint16_t* dark = pa;
    // Sums of 3000 for acc and 1000 for next give 3: acc is the brighter image and the ratio
    // becomes 1/3. A ratio of at most 1 always scales down, so the product fits uint16_t.
    if (ratio > 1.0) {
        bright = pa;
        dark = pn;
        ratio = 1.0 / ratio;
    }
    qDebug() << "Average Ratio = " << ratio << ", Ratio count = " << n << ", "
             << (count ? n * 100 / count : 0) << " percent";

    auto result = std::make_unique<RawImage>(acc, false);
    RawImageClaim claim(*result);
    uint16_t* out = claim.data();
    // At a ratio of 0.25 a bright pixel of 3000 becomes 750, while one at m or above gives way to
    // the dark pixel. Scaled values stay below m, so an m in the result comes from the dark image
    // and a later, darker image can still replace it.
    for (int64_t i = 0; i < count; ++i)
        out[i] = bright[i] < m ? static_cast<uint16_t>(bright[i] * ratio + 0.5) : dark[i];
    return result;
}

std::unique_ptr<RawImage> HDRDialog::mergeImages(const RawImage& first, const QList<int>& rows)
{
    const bool sixteen = ui->sixteenBitCheckBox->isChecked();
    // Ascending by mean; equal means keep their order of addition.
    std::multimap<double, const RawImage*> set;
    // The map borrows its pointers from the open documents. Because first is always in it, rbegin
    // is valid even if every row is skipped, and the result is then first alone.
    set.emplace(first.mean(), &first);
    for (int row : rows) {
        if (row < 0 || row >= static_cast<int>(mDocuments.size()))
            continue;
        const RawImage* image = mDocuments[row]->channelImage(0)->rawImage();
        set.emplace(image->mean(), image);
    }
    for (auto it = set.rbegin(); it != set.rend(); ++it)
        qDebug() << "Mean image value = " << it->first << ", RawImage* = " << static_cast<const void*>(it->second);

    auto it = set.rbegin();
    std::unique_ptr<RawImage> acc = sixteen ? scaleTo16Bits(*it->second) : std::make_unique<RawImage>(*it->second, true);
    for (++it; it != set.rend(); ++it) {
        std::unique_ptr<RawImage> scaled;
        const RawImage* next = it->second;
        if (sixteen) {
            // scaled keeps the converted copy alive until mergePair has read it. Both sides are
            // converted because mergePair applies acc's limits to next as well.
            scaled = scaleTo16Bits(*next);
            next = scaled.get();
        }
        acc = mergePair(*acc, *next);
    }
    return acc;
}

void HDRDialog::createHdrDocument(ScanDataItem* first, const QList<int>& rows, const QString& name)
{
    // The rows must already be valid, since the description loop indexes mDocuments without a
    // check; on_buttonBox_accepted filters them.
    ScanImage* firstImage = first->channelImage(0);
    std::unique_ptr<RawImage> image = mergeImages(*firstImage->rawImage(), rows);
    if (!image)
        return;
    QString description = QStringLiteral("HDR image:\nImage 1: %1\n").arg(first->name());
    int k = 0;
    // Numbering starts at 2 because the active document is image 1. The order is that of the
    // selection, not the order of merging.
    for (int row : rows)
        description += QStringLiteral("Image %1: %2\n").arg(k++ + 2).arg(mDocuments[row]->name());
    CombinedResult::open(mApp, first, image.release(), name, description, firstImage->widthMm(),
                         firstImage->heightMm(), {});
}
