/*
 * Hosts the volume table as a page and decides whether the table or a message is to be shown.
 * Volume changes, a turned orientation and changed settings all end in setDocumentWindow(), which
 * reloads the table or requests the message page. Attaching follows the active document and
 * couples the table's hidden scroll bar with the bottom bar of the surrounding widget; detaching
 * undoes both.
 */
#include "results/VolumeTableWidget.h"

#include "results/TableSettings.h"
#include "results/VolumeTable.h"

#include "document/ScanDataItem.h"
#include "document/VolumeManager.h"
#include "widgets/ApplicationWindow.h"

#include <QScrollBar>
#include <QVBoxLayout>

VolumeTableWidget::VolumeTableWidget(ApplicationWindow* applicationWindow, QWidget* parent)
    : QWidget(parent), mApplicationWindow(applicationWindow)
{
    setWindowTitle(tr("Volume Data"));
    mTable = new VolumeTable(this);
    mTable->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mTable);
}

VolumeTableWidget::~VolumeTableWidget() = default;

void VolumeTableWidget::setDocumentWindow(DocumentWindow* window)
{
    ScanDataItem* document = window && mApplicationWindow ? mApplicationWindow->documentOf(window) : nullptr;
    VolumeManager* manager = document ? document->volumeManager() : nullptr;
    // A manager without volumes counts as no data; the table is then not reloaded and keeps its
    // last rows.
    if (manager && manager->volumeCount() > 0) {
        mTable->on_dataReload(manager);
        emit showPage(DataTableWidget::VolumePage, QString());
        return;
    }
    emit showPage(DataTableWidget::MessagePage, tr("No analysis data available"));
}

void VolumeTableWidget::onVolumeModified(int id)
{
    Q_UNUSED(id);
    setDocumentWindow(mApplicationWindow ? mApplicationWindow->activeDocumentWindow() : nullptr);
}

void VolumeTableWidget::toggleOrientation()
{
    // Stored before the reload, because the table reads its orientation from the settings when it
    // reloads.
    TableSettings::setVolumeOrientation(!TableSettings::volumeOrientation());
    setDocumentWindow(mApplicationWindow ? mApplicationWindow->activeDocumentWindow() : nullptr);
}

void VolumeTableWidget::settingsChanged()
{
    setDocumentWindow(mApplicationWindow ? mApplicationWindow->activeDocumentWindow() : nullptr);
}

void VolumeTableWidget::connectDocument(ScanDataItem* document)
{
    // Drops the earlier manager first, so one manager at most is followed and connecting twice
    // does not reload twice per change. A null document leaves the widget unconnected.
    disconnectDocument();
    VolumeManager* manager = document ? document->volumeManager() : nullptr;
    if (!manager)
        return;
    connect(manager, &VolumeManager::volumeModified, this, &VolumeTableWidget::onVolumeModified);
    mManager = manager;
    mConnected = true;
}

void VolumeTableWidget::disconnectDocument()
{
    if (mManager)
        disconnect(mManager, &VolumeManager::volumeModified, this, &VolumeTableWidget::onVolumeModified);
    mManager = nullptr;
    mConnected = false;
}

void VolumeTableWidget::attach(DataTableWidget* table)
{
    DocumentWindow* window = mApplicationWindow ? mApplicationWindow->activeDocumentWindow() : nullptr;
    if (window)
        connectDocument(mApplicationWindow->documentOf(window));
    setDocumentWindow(window);
    if (!table)
        return;
    QScrollBar* own = mTable->horizontalScrollBar();
    QScrollBar* bottom = table->bottomScrollBar();
    // The range goes before the value, since a scroll bar clamps its value to its range: 300 would
    // become 99 in a bar ending at 99.
    bottom->setRange(own->minimum(), own->maximum());
    bottom->setPageStep(own->pageStep());
    bottom->setValue(own->value());
    // Connections of an earlier attach go first, or each movement would be passed on twice.
    for (const auto& connection : mScrollConnections)
        disconnect(connection);
    // The two value connections do not loop: a scroll bar signals only a changed value, so the
    // echo of 40 to a bar already at 40 ends there. Later range changes, as after a reload, arrive
    // through the middle one.
    mScrollConnections = {
        connect(bottom, &QScrollBar::valueChanged, own, &QScrollBar::setValue),
        connect(own, &QScrollBar::rangeChanged, table, &DataTableWidget::setScrollBarRange),
        connect(own, &QScrollBar::valueChanged, bottom, &QScrollBar::setValue),
    };
}

void VolumeTableWidget::detach(DataTableWidget* table)
{
    Q_UNUSED(table);
    // Unhooked before the message page is requested, so later volume changes cannot bring the
    // table page back.
    disconnectDocument();
    setDocumentWindow(nullptr);
    for (const auto& connection : mScrollConnections)
        disconnect(connection);
    mScrollConnections.clear();
}
