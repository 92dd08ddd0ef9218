/*
 * Lets the user pick the second document of a merge and name the result. setDocuments fills a
 * two-column model with one row per candidate, and the selected row number doubles as the index
 * into the stored candidates. Each selection change writes a proposed name into the line edit,
 * which the caller reads back with selectedIndex and mergedName after the dialog closes.
 */
#include "views/ImageMergeDialog.h"

#include "ui_ImageMergeDialog.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "settings/DataFolders.h"

#include <QPixmap>
#include <QStandardItemModel>

namespace {

QString sizeText(const ScanImage* image)
{
    if (!image)
        return QString();
    return QStringLiteral("%1 x %2").arg(image->widthMm(), 0, 'f', 1).arg(image->heightMm(), 0, 'f', 1);
}

} // namespace

ImageMergeDialog::ImageMergeDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), mUi(std::make_unique<Ui::ImageMergeDialog>())
{
    mUi->setupUi(this);
    setWindowTitle(tr("Merge Images"));
    mUi->iconLabel->setPixmap(QPixmap(QStringLiteral(":/commonQt/Info.png")));
    setFileNameValidator(mUi->lineEdit);
    // The dialog is the model's parent and deletes it.
    mModel = new QStandardItemModel(0, 2, this);
    mModel->setHorizontalHeaderLabels({tr("Name"), tr("Size (mm)")});
    mUi->treeView->setModel(mModel);
    mUi->treeView->setRootIsDecorated(false);
    mUi->treeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    mUi->treeView->setSelectionMode(QAbstractItemView::SingleSelection);
    // setModel gives the view a new selection model, so this connection must be made after it.
    connect(mUi->treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ImageMergeDialog::selectionChanged);
}

// Defined here because the unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
ImageMergeDialog::~ImageMergeDialog() = default;

void ImageMergeDialog::setDocuments(ScanDataItem* document, const std::vector<ScanDataItem*>& candidates)
{
    mDocument = document;
    mCandidates = candidates;
    const ScanImage* image = document ? document->channelImage(0) : nullptr;
    if (image)
        mUi->label->setText(tr("Merge image '%1 (%2 x %3 mm)' with:")
                                .arg(document->name())
                                .arg(image->widthMm(), 0, 'f', 1)
                                .arg(image->heightMm(), 0, 'f', 1));
    mModel->removeRows(0, mModel->rowCount());
    for (ScanDataItem* candidate : mCandidates) {
        auto* name = new QStandardItem(candidate->name());
        auto* size = new QStandardItem(sizeText(candidate->channelImage(0)));
        // Leaving out the editable flag keeps the names from being changed in the list.
        for (QStandardItem* item : {name, size})
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        mModel->appendRow({name, size});
    }
}

int ImageMergeDialog::selectedIndex() const
{
    const QModelIndexList rows = mUi->treeView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QString ImageMergeDialog::mergedName() const
{
    return mUi->lineEdit->text();
}

void ImageMergeDialog::setMergedName(const QString& name)
{
    mUi->lineEdit->setText(name);
}

QString ImageMergeDialog::labelText() const
{
    return mUi->label->text();
}

void ImageMergeDialog::selectCandidate(int index)
{
    if (index < 0 || index >= mModel->rowCount())
        return;
    // The Rows flag selects both columns; selectedRows() reports only fully selected rows, so
    // selectedIndex depends on it.
    mUi->treeView->selectionModel()->select(mModel->index(index, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ImageMergeDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once; later shows keep the column widths, the selection and
    // the name.
    if (mShown)
        return;
    mShown = true;
    mUi->treeView->setColumnWidth(1, 100);
    mUi->treeView->setColumnWidth(0, mUi->treeView->viewport()->width() - 100);
    // Selecting the first row also triggers selectionChanged, which fills in the first proposed
    // name.
    selectCandidate(0);
}

void ImageMergeDialog::selectionChanged(const QItemSelection&, const QItemSelection&)
{
    const int index = selectedIndex();
    if (!mDocument || index < 0 || index >= static_cast<int>(mCandidates.size()))
        return;
    // Replaces whatever name was typed before: "a" with candidate "b" gives "a+b". Passing both
    // names in one call keeps a "%2" inside the first name from being filled in.
    mUi->lineEdit->setText(QStringLiteral("%1+%2").arg(mDocument->name(), mCandidates[index]->name()));
}
