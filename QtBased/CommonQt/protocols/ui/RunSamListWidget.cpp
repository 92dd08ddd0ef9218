/*
 * Keeps one list entry per accumulated image, holding just the scan id; the documents stay with
 * the window and are looked up there when saving. A change of the current entry, by the user or by
 * addImage, goes through onCurrentItemChanged, which has the window show that image. That handler
 * also sets mUserPicked, after which new images no longer take over the selection. clear starts a
 * new series with the flag reset.
 */
#include "protocols/ui/RunSamListWidget.h"

#include "document/ScanChannelData.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "protocols/ui/ProtocolWindow.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>

namespace {

constexpr int kExposureAttribute = 2;
constexpr int kThumbnailSize = 48;

// Exposure of the first channel's image, or -1 if there is no image or it lacks the attribute; the
// entry then reads "-1.0 sec".
double exposureOf(ScanDataItem* document)
{
    QVariant value;
    const ScanImage* image = document->channelImage(0);
    if (image && image->attribute(kExposureAttribute, value))
        return value.toFloat();
    return -1.0;
}

} // namespace

RunSamListWidget::RunSamListWidget(ProtocolWindow* window, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mWindow(window)
{
    mList = new QListWidget(this);
    mList->setViewMode(QListView::IconMode);
    mList->setResizeMode(QListView::Adjust);
    mList->setSpacing(5);
    mList->setIconSize(QSize(kThumbnailSize, kThumbnailSize));
    mList->setMovement(QListView::Static);
    mList->setContextMenuPolicy(Qt::CustomContextMenu);
    mList->setMaximumHeight(70);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("Select Image:"), this));
    layout->addWidget(mList);

    connect(mList, &QListWidget::currentItemChanged, this, &RunSamListWidget::onCurrentItemChanged);
    connect(mList, &QListWidget::customContextMenuRequested, this, &RunSamListWidget::onListContextMenuRequested);
}

RunSamListWidget::~RunSamListWidget() = default;

void RunSamListWidget::clear()
{
    mList->clear();
    mUserPicked = false;
}

void RunSamListWidget::addImage(ScanDataItem* document)
{
    if (!document)
        return;
    const QString text = tr("%1 sec").arg(QString::number(exposureOf(document), 'f', 1));

    QIcon icon;
    const auto& thumbnail = ProtocolWindow::runServices().thumbnail;
    ScanChannelData* channel = document->channelData(0);
    // Without a thumbnail service or a first channel the entry is still added, just with no
    // picture.
    if (thumbnail && channel) {
        // The thumbnail shows the faint signal the user looks for: a fixed
        // stretch, whatever the channel's own display says.
        const OstrelNative::ImageTransformParameters saved = channel->transform;
        // The service takes only the document and a size, so the stretch has to be set on the
        // document's own channel and the saved copy put back right after drawing. Otherwise the
        // image would keep the thumbnail's settings elsewhere.
        channel->transform.lowFraction = 0.0f;
        channel->transform.highFraction = 0.33f;
        channel->transform.gamma = 1.0;
        channel->transform.highlightSaturated = false;
        const QImage picture = thumbnail(document, kThumbnailSize, kThumbnailSize);
        channel->transform = saved;
        icon = QIcon(QPixmap::fromImage(picture));
    }

    auto* entry = new QListWidgetItem(icon, text);
    entry->setData(Qt::UserRole, QVariant::fromValue<qint64>(document->scanId()));
    entry->setToolTip(tr("Right click to save image"));
    mList->addItem(entry);
    if (!mUserPicked) {
        mList->setCurrentItem(entry);
        mList->scrollToItem(entry);
        // setCurrentItem has just run onCurrentItemChanged, which took the change for a user's
        // pick. Resetting the flag afterwards lets the next image become current too.
        mUserPicked = false;
        if (mWindow)
            mWindow->showSamImage(document->scanId());
    }
}

qint64 RunSamListWidget::currentImageId() const
{
    const QListWidgetItem* current = mList->currentItem();
    return current ? current->data(Qt::UserRole).toLongLong() : -1;
}

void RunSamListWidget::onCurrentItemChanged(QListWidgetItem* current, QListWidgetItem*)
{
    // There is no current entry once the list is emptied; that must not count as a pick.
    if (!current)
        return;
    mUserPicked = true;
    if (mWindow)
        mWindow->showSamImage(current->data(Qt::UserRole).toLongLong());
}

void RunSamListWidget::onListContextMenuRequested(const QPoint& position)
{
    QListWidgetItem* entry = mList->itemAt(position);
    if (!entry)
        return;
    // An entry that is already selected is left alone, so a right click on the newest image does
    // not stop later ones from taking over.
    if (!entry->isSelected()) {
        // With the list's signals blocked, the handler called below runs exactly once, even if the
        // entry was already current and only unselected.
        const QSignalBlocker blocker(mList);
        mList->setCurrentItem(entry);
        onCurrentItemChanged(entry, nullptr);
    }
    QMenu menu(this);
    QAction* save = menu.addAction(tr("Save..."));
    QAction* saveAll = menu.addAction(tr("Save All..."));
    // exec waits for the choice and returns null when the menu is dismissed, which matches neither
    // command.
    QAction* chosen = menu.exec(mList->viewport()->mapToGlobal(position));
    if (chosen == save)
        saveCurrentImage();
    else if (chosen == saveAll)
        saveAllImages();
}

void RunSamListWidget::saveCurrentImage()
{
    const auto& save = ProtocolWindow::runServices().saveSamImage;
    if (!mWindow || !save)
        return;
    const qint64 id = currentImageId();
    // Saves nothing if the window holds no document with the current entry's id.
    for (ScanDataItem* document : mWindow->samDocuments()) {
        if (document->scanId() == id) {
            save(document);
            return;
        }
    }
}

void RunSamListWidget::saveAllImages()
{
    const auto& save = ProtocolWindow::runServices().saveAllSamImages;
    if (mWindow && save)
        save(mWindow->samDocuments());
}
