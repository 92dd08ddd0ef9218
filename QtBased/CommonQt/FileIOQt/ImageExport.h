// Saving a picture (a snapshot, a rendered view) as an image file the user
// names in the "Export" dialog.
#pragma once

class QImage;
class QWidget;
class ScanDataItem;

// Offers the last save folder and the document's name, writes the image in
// the format its suffix names at full quality, and tells the user when that
// fails. True only when the image was written.
bool exportImageFile(const QImage& image, const ScanDataItem* document, QWidget* parent);
