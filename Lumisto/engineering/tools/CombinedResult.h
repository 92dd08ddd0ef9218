// What the tools that combine two or more open documents share: the open
// documents that match the active one in pixel size, and the hand-back of
// their result as a new unsaved document in the look of the first source.
#pragma once

#include <QAbstractItemView>
#include <QString>

#include <vector>

class ApplicationWindow;
class QStandardItemModel;
class QTreeView;
class ScanDataItem;
struct ScanAttribute;

namespace OstrelNative {
class RawImage;
}

namespace CombinedResult {

// The open documents other than first whose channel-0 image has its size, in
// the order they were opened.
std::vector<ScanDataItem*> compatibleDocuments(ApplicationWindow* app, ScanDataItem* first);

// Makes the view show the model as a flat list of whole rows in the given
// selection mode, its columns fixed in place.
void setUpDocumentList(QTreeView* view, QStandardItemModel* model, QAbstractItemView::SelectionMode mode);

// Fills the model with one selectable row per document ("Name", "Size" in
// pixels), or with one row saying that none was found.
void listDocuments(QStandardItemModel* model, const std::vector<ScanDataItem*>& documents);

// Once the view is shown: the size column keeps 100 pixels, the name takes
// the rest, and the first row is selected.
void selectFirstDocument(QTreeView* view, QStandardItemModel* model);

// Opens the image (taken) as channel 0 of a new unsaved, registered document
// with first's units, colormap, protocol and saturation highlight.
void open(ApplicationWindow* app, ScanDataItem* first, OstrelNative::RawImage* image, const QString& name,
          const QString& description, float widthMm, float heightMm, const std::vector<ScanAttribute>& attributes);

} // namespace CombinedResult
