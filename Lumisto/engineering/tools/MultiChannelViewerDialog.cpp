/*
 * Keeps three slots, each tied to a view colour, a name field and a button. A button click goes to
 * select, which builds a menu from candidates and passes the chosen document, or null for Clear,
 * to selectDocument. That method alone writes mSelected, and it updates the view and the name
 * field in the same step, so the three agree.
 */
#include "tools/MultiChannelViewerDialog.h"

#include "tools/ToolSupport.h"

#include "FileManager.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "views/MultiImageZoomViewWidget.h"
#include "widgets/ApplicationWindow.h"

#include "ui_MultiChannelViewerDialog.h"

#include <QMenu>

#include <algorithm>

namespace {

// The view colour each slot drives: the rows read red, blue, green.
const MultiImageZoomViewWidget::EChannel kSlotChannel[3] = {
    MultiImageZoomViewWidget::Red, MultiImageZoomViewWidget::Blue, MultiImageZoomViewWidget::Green};

// Name of the dynamic property under which each menu action carries its document pointer.
const char kDocumentProperty[] = "SDI";

} // namespace

MultiChannelViewerDialog::MultiChannelViewerDialog(ApplicationWindow* app, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      ui(new Ui::MultiChannelViewerDialog), mApp(ToolSupport::application(app))
{
    ui->setupUi(this);
    setWindowTitle(tr("Multi Channel Viewer"));
    // The group keeps its height, so extra height goes to the picture.
    ui->groupBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ui->multiChannelWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    connect(ui->closePushButton, &QPushButton::clicked, this, &QDialog::accept);
}

MultiChannelViewerDialog::~MultiChannelViewerDialog()
{
    // Done in the destructor's body, while ui and the view still exist; members and child widgets
    // go afterwards.
    for (int channel = 0; channel < 3; ++channel)
        ui->multiChannelWidget->clearChannel(static_cast<MultiImageZoomViewWidget::EChannel>(channel));
}

std::vector<ScanDataItem*> MultiChannelViewerDialog::candidates() const
{
    const ScanImage* reference = nullptr;
    for (ScanDataItem* document : mSelected) {
        if (document && document->channelImage(0)) {
            // The first filled slot sets the size even for its own menu: if only slot 0 is filled,
            // with a 1000 x 800 image, it still offers just other images of that size until it is
            // cleared.
            reference = document->channelImage(0);
            break;
        }
    }
    std::vector<ScanDataItem*> result;
    FileManager* files = mApp ? mApp->fileManager() : nullptr;
    for (int i = 0; files && i < files->documentCount(); ++i) {
        ScanDataItem* document = files->document(static_cast<unsigned>(i));
        const ScanImage* image = document ? document->channelImage(0) : nullptr;
        if (!image || std::find(mSelected.begin(), mSelected.end(), document) != mSelected.end())
            continue;
        if (reference && (image->width() != reference->width() || image->height() != reference->height()))
            continue;
        result.push_back(document);
    }
    return result;
}

// The slot must be 0 to 2. Sizes are not compared here; select gets its documents from candidates,
// which has done so.
void MultiChannelViewerDialog::selectDocument(int slot, ScanDataItem* document)
{
    const MultiImageZoomViewWidget::EChannel channel = kSlotChannel[slot];
    ScanImage* image = document ? document->channelImage(0) : nullptr;
    if (image)
        ui->multiChannelWidget->setChannelImage(channel, image->rawImage(), 0.0f, 0.0f);
    else
        ui->multiChannelWidget->clearChannel(channel);
    // A document without a channel 0 image counts as none, so a slot is never marked as filled
    // while its colour is empty.
    mSelected[static_cast<size_t>(slot)] = image ? document : nullptr;
    nameField(slot)->setText(image ? document->name() : QString());
}

void MultiChannelViewerDialog::on_sel1PushButton_clicked()
{
    select(0, ui->sel1PushButton);
}

void MultiChannelViewerDialog::on_sel2PushButton_clicked()
{
    select(1, ui->sel2PushButton);
}

void MultiChannelViewerDialog::on_sel3PushButton_clicked()
{
    select(2, ui->sel3PushButton);
}

void MultiChannelViewerDialog::select(int slot, QPushButton* button)
{
    QMenu menu(this);
    if (mSelected[static_cast<size_t>(slot)]) {
        QAction* clear = menu.addAction(tr("Clear"));
        // Clear carries a null pointer, which selectDocument takes as "empty the slot"; a
        // dismissed menu gives no action at all and changes nothing.
        clear->setProperty(kDocumentProperty, QVariant::fromValue<void*>(nullptr));
        menu.addSeparator();
    }
    for (ScanDataItem* document : candidates()) {
        QAction* action = menu.addAction(document->name());
        action->setProperty(kDocumentProperty, QVariant::fromValue<void*>(document));
    }
    // With an empty slot and no fitting document there is nothing to offer, so no menu opens.
    if (menu.actions().isEmpty())
        return;
    QAction* chosen = menu.exec(button->mapToGlobal(QPoint(0, 0)));
    if (!chosen)
        return;
    // The pointer comes back through void*, so it must be cast to exactly the type that was
    // stored. The actions belong to the local menu and are read before it goes.
    selectDocument(slot, static_cast<ScanDataItem*>(chosen->property(kDocumentProperty).value<void*>()));
}

QLineEdit* MultiChannelViewerDialog::nameField(int slot) const
{
    QLineEdit* fields[] = {ui->channel1LineEdit, ui->channel2LineEdit, ui->channel3LineEdit};
    return fields[slot];
}
