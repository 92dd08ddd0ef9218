/*
 * Keeps a sorted list of the database's images in step with the editing fields and the open
 * documents. Selecting a row looks up its record by path, has the controller open the image and
 * fills in the tags and lane count. Scan, Update and Delete change the database, rebuild the whole
 * list and then select a row, which runs that same path again. The folder walk of a Scan is the
 * only work done on another thread; its result comes back to the window's thread before the list
 * or the database is touched.
 */
#include "harness/ManageImagesDlg.h"

#include "harness/ImageDatabase.h"
#include "harness/LDTController.h"

#include "ui_ManageImagesDlg.h"

#include "document/ScanDataItem.h"
#include "settings/DataFolders.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"
#include "widgets/IntValidator.h"
#include "widgets/TypedNumber.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <thread>

ManageImagesDlg::ManageImagesDlg(ApplicationWindow* mainWindow, LDTController* controller, QWidget* parent,
                                 Qt::WindowFlags flags)
    : QDialog(parent, flags), ui(std::make_unique<Ui::ManageImagesDlg>()), mMainWindow(mainWindow),
      mController(controller), mDatabase(controller->database()), mModel(new QStandardItemModel(0, 2, this))
{
    ui->setupUi(this);
    ui->tagEditorWidget->init(0, mDatabase);
    ui->imageTreeView->setModel(mModel);
    ui->imageTreeView->setRootIsDecorated(false);
    ui->imageTreeView->setAllColumnsShowFocus(true);
    ui->imageTreeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->imageTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    // 0 to 99 lanes can be typed; a count an image's record holds outside
    // them passes through unchanged while the user does not edit it: -1 (not
    // set, the image takes part in no test), as a scanned image starts, and a
    // frame's count however many lanes it has.
    auto* lanes = new IntValidator(0, 99, ui->numLanesLineEdit);
    lanes->keepUneditedText(ui->numLanesLineEdit);
    ui->numLanesLineEdit->setValidator(lanes);
    ui->hintsLabel->setText(QString());

    // The view gets its selection model from setModel, so this connection has to come after it.
    connect(ui->imageTreeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ManageImagesDlg::selectionChanged);
    if (mMainWindow)
        connect(mMainWindow, SIGNAL(activeDocumentChanged(DocumentWindow*,DocumentWindow*)), this,
                SLOT(onActiveDocumentChanged(DocumentWindow*,DocumentWindow*)));
    connect(this, &ManageImagesDlg::imageSelectedWithTags, ui->tagEditorWidget, &TagEditorWidget::updateTagSelections);

    // The connections above are in place by now, so selecting the first row already opens its
    // image and fills the fields.
    reloadImages();
    selectRow(0);
}

ManageImagesDlg::~ManageImagesDlg()
{
    // The tree and its selection model are deleted by the base class, after ui is gone. A late
    // selection change must not reach a slot that reads ui.
    disconnect(ui->imageTreeView->selectionModel(), nullptr, this, nullptr);
    disconnect(this, &ManageImagesDlg::imageSelectedWithTags, nullptr, nullptr);
}

void ManageImagesDlg::reloadImages()
{
    const QSignalBlocker blocker(ui->imageTreeView);
    // Rebuilding must not open images or refill the fields. The callers select a row afterwards,
    // when the blockers have been released.
    const QSignalBlocker selectionBlocker(ui->imageTreeView->selectionModel());
    mModel->clear();
    // Clearing the model also removes its columns and header texts, so they are set again on each
    // reload.
    mModel->setColumnCount(2);
    mModel->setHeaderData(0, Qt::Horizontal, tr("Valid"), Qt::EditRole);
    mModel->setHeaderData(1, Qt::Horizontal, tr("Image"), Qt::EditRole);
    for (const ImageItem& image : mDatabase->images()) {
        auto* valid = new QStandardItem(image.isTestable() ? QStringLiteral("Yes") : QStringLiteral("No"));
        const QString fileName = QFileInfo(image.path()).fileName();
        auto* name = new QStandardItem(fileName);
        name->setToolTip(fileName);
        // Id and path sit on the name item only, so lookups read column 1 whichever column was
        // clicked.
        name->setData(image.id(), kIdRole);
        name->setData(image.path(), kPathRole);
        for (QStandardItem* item : {valid, name}) {
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        }
        mModel->appendRow({valid, name});
    }
    // Ascending text order puts "No" before "Yes", so images that are not ready come first. Row
    // numbers therefore do not follow the database order, and a reload undoes a sort order the
    // user chose.
    ui->imageTreeView->sortByColumn(0, Qt::AscendingOrder);
    ui->imageTreeView->setSortingEnabled(true);
}

void ManageImagesDlg::selectRow(int row)
{
    QItemSelectionModel* selection = ui->imageTreeView->selectionModel();
    // Clearing first makes the selection model report a change even if the same row is chosen
    // again. When a row was selected, the slot is first called with an empty selection.
    selection->clearSelection();
    // A row past the end selects nothing: after deleting the last of five images the caller passes
    // 4, but only rows 0 to 3 remain.
    if (row < 0 || row >= mModel->rowCount())
        return;
    selection->select(QItemSelection(mModel->index(row, 0), mModel->index(row, 1)),
                      QItemSelectionModel::ClearAndSelect);
    ui->imageTreeView->scrollTo(mModel->index(row, 0));
}

ImageItem ManageImagesDlg::imageOfSelection(const QItemSelection& selection) const
{
    // The selected indexes belong to one row, so the first is enough to find it. The record is
    // read from the database, not from the list; an empty selection gives a blank image with id 0
    // and no path.
    const QModelIndexList indexes = selection.indexes();
    if (indexes.isEmpty())
        return ImageItem(0, TagSet(), QString(), QDateTime::currentDateTime(), 0, 0.0f, 0.0f, 0.0f, 0.0f);
    const QString path = mModel->index(indexes.first().row(), 1).data(kPathRole).toString();
    return mDatabase->imageByPath(path);
}

int ManageImagesDlg::lastSelectedRow() const
{
    // Gives 0 when nothing is selected. Callers that want the row back must ask before
    // reloadImages, which clears the selection.
    const QModelIndexList rows = ui->imageTreeView->selectionModel()->selectedRows();
    return rows.isEmpty() ? 0 : rows.last().row();
}

bool ManageImagesDlg::isListed(const QString& fileName) const
{
    for (int row = 0; row < mModel->rowCount(); ++row) {
        // Compares the bare file name, with letter case, so a file of the same name in another
        // folder counts as listed.
        if (mModel->index(row, 1).data(Qt::DisplayRole).toString() == fileName)
            return true;
    }
    return false;
}

QStringList ManageImagesDlg::scanFolder(const QString& folder)
{
    // Runs on the scan's thread, so it must stay free of dialog state. A folder's own files come
    // before those below it, which matters because addScannedFiles keeps the first of equal names.
    // Passing over links also keeps a link to a parent folder from causing endless recursion.
    QStringList files;
    const QDir dir(QFileInfo(folder).absoluteFilePath());
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.scn")}, QDir::Files | QDir::NoDotAndDotDot)) {
        if (!info.isSymLink())
            files << info.absoluteFilePath();
    }
    for (const QFileInfo& info : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!info.isSymLink())
            files << scanFolder(info.absoluteFilePath());
    }
    return files;
}

// ---------------------------------------------------------------- slots

void ManageImagesDlg::selectionChanged(const QItemSelection& selected, const QItemSelection&)
{
    // Only the newly selected items arrive here, so a cleared selection passes on the blank image,
    // with no tags and a count of 0.
    const ImageItem image = imageOfSelection(selected);
    mController->openImage(image);
    emit imageSelectedWithTags(image.tags());
    ui->numLanesLineEdit->setText(QString::number(image.numLanes()));
}

void ManageImagesDlg::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous)
{
    if (!current)
        return;
    // A document that is not in the list leaves the selection as it is. For a listed one the
    // controller hears of the change before the row is selected, since selecting makes it open the
    // image.
    ScanDataItem* document = mMainWindow ? mMainWindow->documentOf(current) : nullptr;
    for (int row = 0; row < mModel->rowCount(); ++row) {
        if (document && document->filePath() == mModel->index(row, 1).data(kPathRole).toString()) {
            mController->onActiveDocumentChanged(current, previous);
            selectRow(row);
        }
    }
}

void ManageImagesDlg::on_numLanesLineEdit_textChanged(const QString& text)
{
    // Runs for texts set by the program as well as typed ones, so selecting an image with 0 lanes
    // also shows the hint.
    ui->hintsLabel->setText(text == QLatin1String("0")
                                ? QStringLiteral("Setting number of lanes to 0, will ignore the top bottom test")
                                : QString());
}

void ManageImagesDlg::on_scanDirsPushButton_clicked()
{
    // Scan walks the folder of the Tester's database: the root chosen in its
    // options, which no setting keeps, or without one the folder the program
    // was started in (where that was gone, none).
    const QString root = mController && mController->database() ? mController->database()->folder() : QString();
    // The walk reads every folder below the root, which may be a whole
    // share: it runs off the window's thread, and the button waits for it.
    ui->scanDirsPushButton->setEnabled(false);
    // The worker only carries this pointer along; it is tested and used on the window's thread,
    // where the dialog is also deleted, so the dialog cannot vanish between the test and the call.
    const QPointer<ManageImagesDlg> dialog(this);
    // Detached, so closing the dialog does not wait for the walk. The thread works on its own copy
    // of the root and calls only a static function.
    std::thread([dialog, root] {
        const QStringList files = root.isEmpty() ? QStringList() : scanFolder(root);
        // Handed to the window's thread, and dropped there where the dialog
        // is gone by then.
        QMetaObject::invokeMethod(
            qApp,
            [dialog, files] {
                if (dialog)
                    dialog->addScannedFiles(files);
            },
            Qt::QueuedConnection);
    }).detach();
}

void ManageImagesDlg::addScannedFiles(const QStringList& files)
{
    // With b.scn already listed, the files /r/a.scn, /r/x/a.scn and /r/b.scn add just /r/a.scn:
    // the second repeats a name from this scan and the third is in the list.
    QList<ImageItem> added;
    QSet<QString> names;
    for (const QString& file : files) {
        const QString fileName = QFileInfo(file).fileName();
        // The first file of each name found stays; later ones of the same name are dropped.
        if (names.contains(fileName))
            continue;
        names.insert(fileName);
        if (isListed(fileName)) {
            qDebug() << "This file is already in the database:" << QFileInfo(file).absoluteFilePath();
            continue;
        }
        added.append(mController->newImageItem(QFileInfo(file).absoluteFilePath()));
    }
    mDatabase->addImages(added);
    reloadImages();
    selectRow(0);
    mController->resetImageHandler();
    // The button comes back even if nothing was found, and before scanFinished, so a listener can
    // start another scan.
    ui->scanDirsPushButton->setEnabled(true);
    emit scanFinished();
}

void ManageImagesDlg::on_updatePushButton_clicked()
{
    const TagSet tags = ui->tagEditorWidget->tagSet();
    // Read as the field's validator reads it ("1,200" on an English desktop).
    const int numLanes = typedInteger(ui->numLanesLineEdit->text());
    // The stored record and the row are both read before the reload clears the selection. Id, path
    // and date are carried over from this record; tags, lane count and limits are replaced.
    const ImageItem old = imageOfSelection(ui->imageTreeView->selectionModel()->selection());
    const int row = lastSelectedRow();
    float topMax = 0.0f;
    float topMin = 0.0f;
    float bottomMax = 0.0f;
    float bottomMin = 0.0f;
    if (!mController->frameMarkerPositions(old, topMax, topMin, bottomMax, bottomMin)) {
        // Without the markers on the image's window the stored limits stay.
        topMax = old.frameTopMax();
        topMin = old.frameTopMin();
        bottomMax = old.frameBottomMax();
        bottomMin = old.frameBottomMin();
    }
    mDatabase->updateImage(
        ImageItem(old.id(), tags, old.path(), old.dateUpdated(), numLanes, topMax, topMin, bottomMax, bottomMin));
    reloadImages();
    // Restores the row number, not the image. With rows No, No, Yes, an update that makes row 0
    // ready leaves No, Yes, Yes, so the selection moves to the other image that is not ready.
    selectRow(row);
}

void ManageImagesDlg::on_deleteImagePushButton_clicked()
{
    const ImageItem image = imageOfSelection(ui->imageTreeView->selectionModel()->selection());
    const QMessageBox::StandardButton answer =
        Dialogs::question(this, QStringLiteral("Delete Image"),
                          QStringLiteral("Delete image:\n%1\nand any related test results?").arg(image.path()),
                          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton);
    // Any answer but OK, closing the box included, leaves the database alone.
    if (answer != QMessageBox::Ok)
        return;
    // Taken before the reload, so the image that moves up into the deleted one's place is selected
    // next.
    const int row = lastSelectedRow();
    mDatabase->deleteImage(image);
    reloadImages();
    selectRow(row);
}

void ManageImagesDlg::on_getLanesToolButton_clicked()
{
    const ImageItem image = imageOfSelection(ui->imageTreeView->selectionModel()->selection());
    // Changes the field only; the count reaches the database with Update.
    ui->numLanesLineEdit->setText(QString::number(mController->laneCount(image)));
}
