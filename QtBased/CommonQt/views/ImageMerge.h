// The merge of the first-channel images of two open documents into a new,
// unsaved document. Each image contributes through its own display range and
// gamma, so the merged value at a pixel is the sum of the two display curves
// there. Images of the same sensor taken at different binnings are brought to
// one size first.
#pragma once

#include "image/ImageTransform.h"
#include "image/RawImage.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ImageMergeDialog;
class QWidget;
class ScanDataItem;

// The sensor binning the document's image was taken with: from its imaging
// application when the protocol holds one, else from the image's "binning"
// attribute; -1 when neither tells.
int documentBinning(const ScanDataItem& document);
// The image size scaled back by the binning.
QSize fullSensorSize(const ScanDataItem& document);

// The open documents of the program, in the registry's order, as the
// application layer (which owns the registry) provides them; none without a provider.
std::vector<ScanDataItem*> openDocuments();
using OpenDocumentsProvider = std::function<std::vector<ScanDataItem*>()>;
void setOpenDocumentsProvider(OpenDocumentsProvider provider);
// The documents among the open ones that may be merged with the document.
std::vector<ScanDataItem*> mergeCandidates(const ScanDataItem* document,
                                           const std::vector<ScanDataItem*>& open);
std::vector<ScanDataItem*> mergeCandidates(const ScanDataItem* document);

// Whether no open, never saved document bears the name.
bool isDocumentNameFree(const QString& name, const std::vector<ScanDataItem*>& open);
// The name, or "name [n]" with the first n from 1 that is free.
QString freeDocumentName(const QString& name, const std::vector<ScanDataItem*>& open);

// One image's contribution: maxValue + 1 entries from 0 to 32767.
std::vector<uint16_t> displayCurveTable(uint16_t low, uint16_t high, double gamma, uint16_t maxValue);
// Box averages of factor x factor pixels; leftover columns and rows are dropped.
std::unique_ptr<OstrelNative::RawImage> binImage(const OstrelNative::RawImage& image, int factor);
// The image without its first two rows.
std::unique_ptr<OstrelNative::RawImage> dropBinningRows(const OstrelNative::RawImage& image);
// The merged pixels, of the first image's size; null when the sizes differ.
std::unique_ptr<OstrelNative::RawImage> mergeImages(const OstrelNative::RawImage& first,
                                                    const OstrelNative::ImageTransformParameters& firstDisplay,
                                                    const OstrelNative::RawImage& second,
                                                    const OstrelNative::ImageTransformParameters& secondDisplay);

// The merged document, not yet shown; null when the images cannot be brought
// to one size.
std::unique_ptr<ScanDataItem> buildMergedDocument(const ScanDataItem& first, const ScanDataItem& second,
                                                  const QString& name);
// Builds the merged document and opens it in a new window of the main window,
// which then owns it. False when nothing was opened.
bool mergeDocuments(ScanDataItem* first, ScanDataItem* second, const QString& name, QWidget* parent = nullptr);
// The whole user operation: the dialog, the name, the merge.
bool mergeImage(ScanDataItem* document, QWidget* parent);

// Runs the merge dialog (tests answer it); returns the dialog's result code.
using MergeDialogRunner = std::function<int(ImageMergeDialog& dialog)>;
void setMergeDialogRunner(MergeDialogRunner runner);
