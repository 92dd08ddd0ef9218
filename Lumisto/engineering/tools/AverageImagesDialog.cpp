/*
 * Lists the open documents, averages the selected ones and opens the mean as a new document. The
 * constructor fills the list, a selection suggests a name, and OK runs on_buttonBox_accepted(),
 * which checks the choice and calls averageImages(). That method collects the raw images, leaves
 * the arithmetic to the static average() and builds the document around the result. Model rows and
 * mDocuments share one index, which links a selected row to its document. The first selected
 * document supplies the units, size in millimetres, maximum value and display settings.
 */
#include "tools/AverageImagesDialog.h"

#include "tools/ToolSupport.h"

#include "FileManager.h"
#include "document/DisplaySettings.h"
#include "document/ScanChannelData.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/UndoStack.h"
#include "image/ImageTransform.h"
#include "protocols/ProtocolSettings.h"
#include "settings/DataFolders.h"
#include "settings/ProductName.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include "ui_AverageImagesDialog.h"

#include <QPushButton>
#include <QStandardItemModel>

#include <algorithm>
#include <set>

AverageImagesDialog::AverageImagesDialog(ApplicationWindow* app, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint), ui(new Ui::AverageImagesDialog),
      mApp(ToolSupport::application(app))
{
    ui->setupUi(this);
    setWindowTitle(tr("Average Images"));
    // setupUi() has already connected on_buttonBox_accepted() by name, so that slot runs first and
    // accept() closes the dialog afterwards, whatever the slot did.
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setFileNameValidator(ui->lineEdit);
    mModel = new QStandardItemModel(0, 2, this);
    // The model must be set before fillImageList(), because setModel() gives the view a new
    // selection model and the list connects to it.
    ui->treeView->setModel(mModel);
    fillImageList();
}

AverageImagesDialog::~AverageImagesDialog() = default;

void AverageImagesDialog::fillImageList()
{
    QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok);
    if (!mApp || !mApp->activeDocumentWindow())
        ok->setEnabled(false);
    // Row i of the model stands for mDocuments[i]. The pointers come from the file manager and are
    // not owned here.
    mDocuments.clear();
    FileManager* files = mApp ? mApp->fileManager() : nullptr;
    for (int i = 0; files && i < files->documentCount(); ++i)
        mDocuments.push_back(files->document(static_cast<unsigned>(i)));

    mModel->setHorizontalHeaderLabels({tr("Name"), tr("Size")});
    if (mDocuments.empty()) {
        // This row has no document behind it, so code that maps rows to documents has to check
        // against the size of mDocuments.
        mModel->appendRow({new QStandardItem(tr("No open files found")), new QStandardItem()});
        ok->setEnabled(false);
        return;
    }
    for (ScanDataItem* document : mDocuments) {
        ScanImage* image = document->channelImage(0);
        auto* name = new QStandardItem(document->name());
        auto* size = new QStandardItem(image ? QStringLiteral("%1 x %2").arg(image->width()).arg(image->height())
                                             : QString());
        // Leaving out the editable flag keeps the user from renaming entries in the view.
        for (QStandardItem* item : {name, size})
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        mModel->appendRow({name, size});
    }
    connect(ui->treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AverageImagesDialog::selectionChanged);
    // The viewport has its real width only once the dialog is shown. At 400 pixels, for example,
    // the name column gets 300 and the size column 100.
    show();
    ui->treeView->setColumnWidth(0, ui->treeView->viewport()->width() - 100);
    ui->treeView->setColumnWidth(1, 100);
    // Comes after the connect so that this first selection already suggests a name.
    ui->treeView->selectionModel()->select(mModel->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QString AverageImagesDialog::resultName() const
{
    return ui->lineEdit->text();
}

bool AverageImagesDialog::isNameUnique(const QString& name) const
{
    // A name is unique if the search for a free name returns it unchanged.
    return ToolSupport::uniqueNewDocumentName(mApp, name) == name;
}

int AverageImagesDialog::currentRow() const
{
    const QModelIndexList rows = ui->treeView->selectionModel()->selectedRows(0);
    // With several rows selected this is the first one the selection model reports, which need not
    // be the topmost.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void AverageImagesDialog::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    Q_UNUSED(selected);
    Q_UNUSED(deselected);
    const int row = currentRow();
    // Fills only an empty field, so typed text or an earlier suggestion survives later selections.
    // A document "gel" gives "gel_avg".
    if (ui->lineEdit->text().isEmpty() && row >= 0 && row < static_cast<int>(mDocuments.size()))
        ui->lineEdit->setText(QStringLiteral("%1_avg").arg(mDocuments[static_cast<size_t>(row)]->name()));
}

void AverageImagesDialog::on_buttonBox_accepted()
{
    const QModelIndexList rows = ui->treeView->selectionModel()->selectedRows(0);
    if (rows.isEmpty() || mDocuments.empty())
        return;
    std::vector<ScanDataItem*> documents;
    for (const QModelIndex& index : rows) {
        if (index.row() >= 0 && index.row() < static_cast<int>(mDocuments.size()))
            documents.push_back(mDocuments[static_cast<size_t>(index.row())]);
    }
    // A mean needs at least two images; a smaller selection ends here without a message.
    if (documents.size() < 2)
        return;
    const ScanImage* first = documents.front()->channelImage(0);
    // average() relies on equal sizes and averageImages() on a first channel in every document;
    // both are checked here, before any work starts.
    for (ScanDataItem* document : documents) {
        const ScanImage* image = document->channelImage(0);
        if (!first || !image || image->width() != first->width() || image->height() != first->height()) {
            Dialogs::warning(this, productName(), tr("Selected images are not the same size"), QMessageBox::Ok);
            return;
        }
    }
    QString name = ui->lineEdit->text();
    // The number is always added to the typed text, so suffixes do not pile up: if "gel_avg" is
    // taken, "gel_avg [1]" is tried, then "gel_avg [2]".
    for (int n = 1; !isNameUnique(name); ++n)
        name = QStringLiteral("%1 [%2]").arg(ui->lineEdit->text()).arg(n);
    averageImages(documents, name);
}

std::unique_ptr<OstrelNative::RawImage>
AverageImagesDialog::average(const std::vector<const OstrelNative::RawImage*>& images)
{
    // Only the first pointer is tested; the others must not be null.
    if (images.empty() || !images.front())
        return nullptr;
    const OstrelNative::RawImage& first = *images.front();
    const size_t count = static_cast<size_t>(first.pixelCount());
    // -1 marks a pixel saturated in some image.
    std::vector<int64_t> sums(count, 0);
    for (const OstrelNative::RawImage* image : images) {
        OstrelNative::RawImageConstClaim claim(*image);
        const uint16_t* pixels = claim.data();
        const uint16_t ceiling = image->dataCeiling();
        // Keeps the reads inside an image smaller than the first. The divisor still counts that
        // image, so the mean holds only for equal sizes.
        const size_t n = std::min(count, static_cast<size_t>(claim.pixelCount()));
        for (size_t i = 0; i < n; ++i) {
            // Pixel values are unsigned, so a sum cannot become negative by itself, and a marked
            // pixel stays marked whatever later images hold.
            if (sums[i] < 0)
                continue;
            // Each image is measured against its own ceiling, not that of the first.
            if (pixels[i] >= ceiling)
                sums[i] = -1;
            else
                sums[i] += pixels[i];
        }
    }
    std::unique_ptr<OstrelNative::RawImage> result = OstrelNative::createRawImage(first.size(), first.maxValue());
    const int64_t divisor = static_cast<int64_t>(images.size());
    const uint16_t ceiling = result->dataCeiling();
    OstrelNative::RawImageClaim claim(*result);
    uint16_t* out = claim.data();
    // Values 100, 103 and 101 add up to 304, and 304 / 3 gives 101. A mean of 16-bit values fits
    // 16 bits, so the cast loses nothing.
    for (size_t i = 0; i < count; ++i)
        out[i] = sums[i] < 0 ? ceiling : static_cast<uint16_t>(sums[i] / divisor);
    return result;
}

void AverageImagesDialog::averageImages(const std::vector<ScanDataItem*>& documents, const QString& name)
{
    if (documents.empty())
        return;
    ScanDataItem* firstDocument = documents.front();
    const ScanImage* first = firstDocument->channelImage(0);
    std::vector<const OstrelNative::RawImage*> images;
    for (ScanDataItem* document : documents)
        images.push_back(document->channelImage(0)->rawImage());
    std::unique_ptr<OstrelNative::RawImage> averaged = average(images);
    if (!averaged)
        return;

    ScanImage* image = ScanImage::newScanImage(first->width(), first->height(), first->maxValue(), false);
    // release() gives up the pixels to the new image, so the unique_ptr no longer frees them.
    image->setRawImage(averaged.release());
    image->setUnits(first->units());
    image->setSizeMm(first->widthMm(), first->heightMm());

    auto* document = new ScanDataItem(name);
    document->setDescription(tr("%1 images averaged").arg(documents.size()));
    document->addChannel(image);
    const ProtocolSettings* protocol = firstDocument->protocolSettings();
    // The channel data can be fetched only after addChannel() has added channel 0.
    ScanChannelData* channel = document->channelData(0);
    channel->setColormap(protocol->colorString());
    // The transform is derived from the averaged pixels, not copied from a source; only the
    // saturation highlight follows the first document's protocol.
    OstrelNative::ImageTransformParameters transform = OstrelNative::ImageTransform(*image->rawImage()).parameters();
    transform.highlightSaturated = protocol->showSaturatedPixels();
    channel->transform = transform;
    document->setDisplaySettings(DisplaySettings());
    document->setProtocolSettings(protocol);
    document->undoStack()->setBaseUnsaved(true);
    // Without a window nothing else takes the new document, so it is deleted here.
    if (!mApp || !mApp->createDocumentWindow(document, false, true))
        delete document;
}
