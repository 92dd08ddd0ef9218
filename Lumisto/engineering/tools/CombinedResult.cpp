/*
 * Serves tools that merge several documents into one. compatibleDocuments picks the partners, the
 * next three functions show them for choosing, and open turns the finished image into a document.
 * The functions keep no state of their own: rows are appended in the order of the document list,
 * so with a model that started empty, row i stands for documents[i].
 */
#include "tools/CombinedResult.h"

#include "FileManager.h"
#include "document/DisplaySettings.h"
#include "document/ScanAttribute.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/UndoStack.h"
#include "protocols/ProtocolSettings.h"
#include "widgets/ApplicationWindow.h"

#include "image/ImageTransform.h"
#include "image/RawImage.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>

namespace CombinedResult {

std::vector<ScanDataItem*> compatibleDocuments(ApplicationWindow* app, ScanDataItem* first)
{
    std::vector<ScanDataItem*> documents;
    FileManager* files = app ? app->fileManager() : nullptr;
    // Without first or its channel 0 there is no size to compare with, so the list comes back
    // empty.
    if (!files || !first || !first->channelImage(0))
        return documents;
    const OstrelNative::ImageSize size = first->channelImage(0)->size();
    for (int i = 0; i < files->documentCount(); ++i) {
        ScanDataItem* document = files->document(i);
        if (!document || document == first || !document->channelImage(0))
            continue;
        const OstrelNative::ImageSize other = document->channelImage(0)->size();
        if (other.width == size.width && other.height == size.height)
            documents.push_back(document);
    }
    return documents;
}

void setUpDocumentList(QTreeView* view, QStandardItemModel* model, QAbstractItemView::SelectionMode mode)
{
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setAllColumnsShowFocus(true);
    view->header()->setSectionsMovable(false);
    view->setSelectionMode(mode);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
}

void listDocuments(QStandardItemModel* model, const std::vector<ScanDataItem*>& documents)
{
    model->setHorizontalHeaderLabels({QObject::tr("Name"), QObject::tr("Size")});
    if (documents.empty()) {
        // This row can be selected too, and selectFirstDocument does select it, so a caller must
        // look at the document list, not the selection, to know whether there is a choice.
        model->appendRow({new QStandardItem(QObject::tr("No compatible flat fields found")), new QStandardItem()});
        return;
    }
    for (ScanDataItem* document : documents) {
        auto* name = new QStandardItem(document->name());
        auto* text = new QStandardItem(QStringLiteral("%1 x %2")
                                           .arg(document->channelImage(0)->width())
                                           .arg(document->channelImage(0)->height()));
        // Leaving out the editable flag keeps a double click from opening an editor on the text.
        for (QStandardItem* item : {name, text})
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        model->appendRow({name, text});
    }
}

void selectFirstDocument(QTreeView* view, QStandardItemModel* model)
{
    // Depends on the viewport's real width: 340 pixels give the name 240, and anything under 100
    // gives it 0 instead of a negative width.
    view->setColumnWidth(0, std::max(0, view->viewport()->width() - 100));
    view->setColumnWidth(1, 100);
    view->selectionModel()->select(model->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void open(ApplicationWindow* app, ScanDataItem* first, OstrelNative::RawImage* image, const QString& name,
          const QString& description, float widthMm, float heightMm, const std::vector<ScanAttribute>& attributes)
{
    ScanImage* result = ScanImage::newScanImage(image->width(), image->height(), 65535, false);
    result->setRawImage(image);
    result->setUnits(first->channelImage(0)->units());
    result->setSizeMm(widthMm, heightMm);
    for (const ScanAttribute& attribute : attributes)
        result->setAttribute(attribute);

    auto* document = new ScanDataItem(name);
    document->setDescription(description);
    document->addChannel(result);
    const ProtocolSettings* protocol = first->protocolSettings();
    if (protocol)
        document->setImageColormap(protocol->colorString(), 0);
    // The display parameters are worked out from the new image; only the saturation highlight is
    // taken from first's protocol.
    OstrelNative::ImageTransformParameters transform = OstrelNative::ImageTransform(*image).parameters();
    if (protocol)
        transform.highlightSaturated = protocol->showSaturatedPixels();
    document->setImageTransform(transform, 0);
    document->setDisplaySettings(DisplaySettings());
    if (protocol)
        document->setProtocolSettings(protocol);
    // No command has been pushed yet, so the base state itself has to be marked as unsaved.
    if (document->undoStack())
        document->undoStack()->setBaseUnsaved(true);
    // Without a window nothing takes the document over, so it is deleted here.
    if (!app || !app->createDocumentWindow(document, false, true))
        delete document;
}

} // namespace CombinedResult
