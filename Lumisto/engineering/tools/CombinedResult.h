// What the tools that combine two or more open documents share: the open
// documents that match the active one in pixel size, and the hand-back of
// their result as a new unsaved document in the look of the first source.
#pragma once

#include <QString>

#include <vector>

class ApplicationWindow;
class ScanDataItem;
struct ScanAttribute;

namespace OstrelNative {
class RawImage;
}

namespace CombinedResult {

// The open documents other than first whose channel-0 image has its size, in
// the order they were opened.
std::vector<ScanDataItem*> compatibleDocuments(ApplicationWindow* app, ScanDataItem* first);

// Opens the image (taken) as channel 0 of a new unsaved, registered document
// with first's units, colormap, protocol and saturation highlight.
void open(ApplicationWindow* app, ScanDataItem* first, OstrelNative::RawImage* image, const QString& name,
          const QString& description, float widthMm, float heightMm, const std::vector<ScanAttribute>& attributes);

} // namespace CombinedResult
