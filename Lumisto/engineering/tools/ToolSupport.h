// What the engineering tools share: the "Error" box for invalid input, the
// hand-back of a result image as a new unsaved document, result names made
// unique among the unsaved documents, and the appending number export.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class ApplicationWindow;
class DocumentWindow;
class QWidget;
class ScanDataItem;
class ScanImage;

namespace OstrelNative {
class RawImage;
}

namespace ToolSupport {

// Modal warning titled "Error" with one OK button; the caller changes nothing after it.
void showError(QWidget* parent, const QString& message);

// The main window the tools work with: the one given, else the global one.
ApplicationWindow* application(ApplicationWindow* given = nullptr);

// The document of the active document window, or null.
ScanDataItem* activeDocument(ApplicationWindow* app);

// A copy of channel 0's pixels of a document, row-major; empty for none.
std::vector<uint16_t> copyPixels(const OstrelNative::RawImage& image);

// A new image of the given size and maximum value holding the pixels
// (width × height values, row-major). The caller owns it.
ScanImage* newResultImage(const uint16_t* pixels, int32_t width, int32_t height, uint16_t maxValue);

// Wraps the image as channel 0 of a new document of that name and opens it in
// a new, unsaved, registered document window. Takes the image.
DocumentWindow* openResultDocument(ApplicationWindow* app, ScanImage* image, const QString& name);

// The name itself when no open unsaved document carries it, else "name [n]"
// with the smallest n = 1, 2, … that is free among them.
QString uniqueNewDocumentName(ApplicationWindow* app, const QString& name);

// Asks for a text file ("Export Data", "Text File (*.txt)") starting in the
// last save folder, remembers the chosen folder and appends the lines, each
// ended by a new-line. False when the user cancelled or the file could not be
// opened (then "Unable to write file." was shown).
bool appendTextExport(QWidget* parent, const QStringList& lines);

} // namespace ToolSupport
