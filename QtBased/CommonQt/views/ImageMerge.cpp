/*
 * Merges the first channels of two open documents. mergeImage takes the open documents from the
 * provider, keeps those that match, runs the dialog and picks a free name; mergeDocuments then has
 * buildMergedDocument do the work and opens a window for the result. The wider image is first
 * binned down to the narrower one, then each image passes through its own lookup table and the two
 * table values are added at each pixel. The provider and the dialog runner are file-wide function
 * objects that may be empty, and both cases have a fallback.
 */
#include "views/ImageMerge.h"

#include "views/ImageMergeDialog.h"

#include "document/ScanAttribute.h"
#include "document/ScanChannelData.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/UndoStack.h"
#include "protocols/Application.h"
#include "protocols/ProtocolSettings.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

// These functions belong to no QObject class, so their texts are looked up under one fixed context
// name; the translations must be stored under that same name.
QString tr(const char* text)
{
    return QCoreApplication::translate("ImageMerge", text);
}

// While this is empty, mergeImage runs the dialog's own exec().
MergeDialogRunner gDialogRunner;
OpenDocumentsProvider gOpenDocuments;

uint16_t roundedValue(double v)
{
    // Halves away from zero; the fractions are 0 to 1, so the value stays in range.
    const double r = std::round(v);
    return static_cast<uint16_t>(std::clamp(r, 0.0, 65535.0));
}

const OstrelNative::RawImage* channelRaw(const ScanDataItem& document)
{
    const ScanImage* image = document.channelImage(0);
    return image ? image->rawImage() : nullptr;
}

// The display range the document keeps for its first channel; a range never
// set is the automatic one of the image.
OstrelNative::ImageTransformParameters displayOf(const ScanDataItem& document)
{
    // A high fraction of exactly 0 is read as never set. The automatic range comes from the
    // document's own raw image, even when a binned copy of it is merged. The raw image is
    // dereferenced, so the document must have a first-channel image; buildMergedDocument checks
    // for one before it calls this.
    OstrelNative::ImageTransformParameters parameters = document.channelData(0)->transform;
    if (parameters.highFraction == 0.0f)
        parameters = OstrelNative::ImageTransform(*channelRaw(document)).parameters();
    return parameters;
}

// The image reduced by a binning: binning 3 first loses the two rows that
// the sensor's height leaves over.
std::unique_ptr<OstrelNative::RawImage> reduced(const OstrelNative::RawImage& image, int binning)
{
    // The two rows must go from the top before binning. From 302 rows binImage alone would average
    // rows 0 to 299 and leave out the last two; after the drop it averages rows 2 to 301, still
    // giving 100 rows.
    if (binning == 3) {
        std::unique_ptr<OstrelNative::RawImage> dropped = dropBinningRows(image);
        return dropped ? binImage(*dropped, binning) : nullptr;
    }
    // An unknown binning of -1 ends here as null, because binImage refuses factors below 1.
    return binImage(image, binning);
}

} // namespace

int documentBinning(const ScanDataItem& document)
{
    // The protocol's application decides before the image attribute does, and once there is an
    // application the attribute is not read at all.
    if (const Application* application = document.protocolSettings()->application()) {
        if (const auto* hood = dynamic_cast<const OmbrionApplication*>(application))
            return hood->binning();
        if (const auto* tray = dynamic_cast<const PendrelApplication*>(application))
            return tray->binning();
        // An application of any other type counts as unbinned.
        return 1;
    }
    const ScanImage* image = document.channelImage(0);
    QVariant value;
    if (!image || !image->attribute(AttributeBinning, value))
        return -1;
    // Only the first character counts: "2x2" gives 2 and "3x3" gives 3, while any other text, an
    // empty one included, gives 1.
    const QString text = value.toString();
    if (text.startsWith(QLatin1Char('2')))
        return 2;
    if (text.startsWith(QLatin1Char('3')))
        return 3;
    return 1;
}

QSize fullSensorSize(const ScanDataItem& document)
{
    const ScanImage* image = document.channelImage(0);
    if (!image)
        return QSize();
    const int w = image->width();
    const int h = image->height();
    const int b = documentBinning(document);
    // An unknown binning of -1 is treated like 1, so the image's own size stands for the sensor.
    if (b <= 1)
        return QSize(w, h);
    // This is the reverse of what reduced() does for binning 3: a binned 100 x 100 image stands
    // for 300 x 302 sensor pixels, the two extra rows being those that are dropped before binning.
    if (b == 3)
        return QSize(3 * w, 3 * h + 2);
    return QSize(b * w, b * h);
}

std::vector<ScanDataItem*> openDocuments()
{
    return gOpenDocuments ? gOpenDocuments() : std::vector<ScanDataItem*>();
}

// Replaces the previous provider; after an empty one is set, openDocuments() returns an empty
// list.
void setOpenDocumentsProvider(OpenDocumentsProvider provider)
{
    gOpenDocuments = std::move(provider);
}

// Keeps the order of the open list. Null entries, the document itself and documents without a
// first-channel image are passed over.
std::vector<ScanDataItem*> mergeCandidates(const ScanDataItem* document, const std::vector<ScanDataItem*>& open)
{
    std::vector<ScanDataItem*> candidates;
    if (!document || !document->channelImage(0))
        return candidates;
    const int binning = documentBinning(*document);
    const QSize size = fullSensorSize(*document);
    for (ScanDataItem* other : open) {
        if (!other || other == document || !other->channelImage(0))
            continue;
        const int otherBinning = documentBinning(*other);
        // Equal sensor sizes are not enough, since only an unbinned image can be reduced to the
        // other's binning. A 150 x 151 image at binning 2 and a 100 x 100 image at binning 3 both
        // stand for 300 x 302, yet neither can be binned into the other, so the pair is refused. A
        // binning of -1 passes beside 1 or another -1; both sizes are then taken as they are, so
        // such a pair already matches.
        if ((binning == 1 || otherBinning == 1 || binning == otherBinning) && fullSensorSize(*other) == size)
            candidates.push_back(other);
    }
    return candidates;
}

std::vector<ScanDataItem*> mergeCandidates(const ScanDataItem* document)
{
    return mergeCandidates(document, openDocuments());
}

bool isDocumentNameFree(const QString& name, const std::vector<ScanDataItem*>& open)
{
    // Documents that have been saved do not block a name, even when theirs is the same. The
    // comparison is case-sensitive.
    return std::none_of(open.begin(), open.end(), [&name](const ScanDataItem* document) {
        return document && document->isNew() && document->name() == name;
    });
}

QString freeDocumentName(const QString& name, const std::vector<ScanDataItem*>& open)
{
    if (isDocumentNameFree(name, open))
        return name;
    // If unsaved documents already hold "A+B" and "A+B [1]", the result is "A+B [2]".
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 [%2]").arg(name).arg(n);
        if (isDocumentNameFree(candidate, open))
            return candidate;
    }
}

// Values up to low become 0, values from high on become the top, and those between follow a power
// curve. The low test comes first, so a range with high at or below low turns into a plain step: 0
// up to low, the top above it.
std::vector<uint16_t> displayCurveTable(uint16_t low, uint16_t high, double gamma, uint16_t maxValue)
{
    // Half of the 16-bit range, so that two contributions add up to at most 65534 and the sum
    // never wraps.
    constexpr double kTop = 32767.0;
    // The table ends at maxValue, so a pixel must be capped to that value before it is used as an
    // index; mergeImages does this for both images.
    std::vector<uint16_t> table(static_cast<std::size_t>(maxValue) + 1);
    // This is 0 when low equals high, but then no index lies strictly between them and the
    // division below is never reached.
    const double span = std::pow(static_cast<double>(high) - low, gamma);
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i <= low) {
            table[i] = 0;
        } else if (i >= high) {
            table[i] = static_cast<uint16_t>(kTop);
        } else {
            // With low 100, high 300 and gamma 1, value 200 gives 100 * 32767 / 200 = 16383.5,
            // rounded to 16384; with gamma 2 it gives 10000 * 32767 / 40000 = 8191.75, rounded to
            // 8192.
            const double v = std::pow(static_cast<double>(i) - low, gamma) * kTop / span;
            table[i] = static_cast<uint16_t>(std::min(kTop, std::round(v)));
        }
    }
    return table;
}

std::unique_ptr<OstrelNative::RawImage> binImage(const OstrelNative::RawImage& image, int factor)
{
    if (factor < 1 || !image.accessor())
        return nullptr;
    // Integer division leaves out the columns and rows at the right and bottom that do not fill a
    // block: a width of 301 at factor 3 gives 100.
    const int32_t width = image.width() / factor;
    const int32_t height = image.height() / factor;
    std::unique_ptr<OstrelNative::RawImage> result(new OstrelNative::RawImage(image, false, width, height));
    const OstrelNative::RawImageConstClaim from(image);
    OstrelNative::RawImageClaim to(*result);
    const int64_t area = static_cast<int64_t>(factor) * factor;
    for (int32_t y = 0; y < height; ++y) {
        uint16_t* out = to.row(y);
        for (int32_t x = 0; x < width; ++x) {
            int64_t sum = 0;
            for (int32_t j = 0; j < factor; ++j) {
                const uint16_t* in = from.row(y * factor + j) + static_cast<int64_t>(x) * factor;
                for (int32_t i = 0; i < factor; ++i)
                    sum += in[i];
            }
            // The average is cut off, not rounded: 2 + 3 + 3 + 3 = 11 over an area of 4 gives 2.
            // An average cannot exceed the largest pixel, so it fits 16 bits again.
            out[x] = static_cast<uint16_t>(sum / area);
        }
    }
    return result;
}

std::unique_ptr<OstrelNative::RawImage> dropBinningRows(const OstrelNative::RawImage& image)
{
    if (image.height() < 2 || !image.accessor())
        return nullptr;
    const int32_t width = image.width();
    const int32_t height = image.height() - 2;
    std::unique_ptr<OstrelNative::RawImage> result(new OstrelNative::RawImage(image, false, width, height));
    const OstrelNative::RawImageConstClaim from(image);
    OstrelNative::RawImageClaim to(*result);
    // Row 0 of the result is row 2 of the source; height is already two less than the source's, so
    // y + 2 stays inside it.
    for (int32_t y = 0; y < height; ++y)
        std::copy(from.row(y + 2), from.row(y + 2) + width, to.row(y));
    return result;
}

// Adds the images pixel by pixel, so both must already have the same width and height. Apart from
// the pixels, only the first image passes on a property, its zero-is-black setting, so swapping
// the arguments can change the result.
std::unique_ptr<OstrelNative::RawImage> mergeImages(const OstrelNative::RawImage& first,
                                                    const OstrelNative::ImageTransformParameters& firstDisplay,
                                                    const OstrelNative::RawImage& second,
                                                    const OstrelNative::ImageTransformParameters& secondDisplay)
{
    if (first.width() != second.width() || first.height() != second.height() || !first.accessor()
        || !second.accessor())
        return nullptr;
    // The fractions are scaled by each image's own maximum, so images with different maxima still
    // contribute equally strong curves. A low fraction of 0.25 at a maximum of 65535 is 16383.75,
    // which becomes 16384.
    auto tableOf = [](const OstrelNative::RawImage& image, const OstrelNative::ImageTransformParameters& display) {
        const uint16_t top = image.maxValue();
        return displayCurveTable(roundedValue(display.lowFraction * top), roundedValue(display.highFraction * top),
                                 display.gamma, top);
    };
    const std::vector<uint16_t> firstTable = tableOf(first, firstDisplay);
    const std::vector<uint16_t> secondTable = tableOf(second, secondDisplay);
    const uint16_t firstTop = first.maxValue();
    const uint16_t secondTop = second.maxValue();

    std::unique_ptr<OstrelNative::RawImage> result =
        OstrelNative::createRawImage(OstrelNative::ImageSize{first.width(), first.height()}, 65535);
    result->setZeroIsBlack(first.zeroIsBlack());
    const OstrelNative::RawImageConstClaim a(first);
    const OstrelNative::RawImageConstClaim b(second);
    OstrelNative::RawImageClaim out(*result);
    for (int32_t y = 0; y < first.height(); ++y) {
        const uint16_t* rowA = a.row(y);
        const uint16_t* rowB = b.row(y);
        uint16_t* rowOut = out.row(y);
        for (int32_t x = 0; x < first.width(); ++x) {
            // A value above its image's maximum counts as the maximum.
            const uint16_t va = std::min(rowA[x], firstTop);
            const uint16_t vb = std::min(rowB[x], secondTop);
            // A pixel halfway up the first curve and at the top of the second gives 16384 + 32767
            // = 49151.
            rowOut[x] = static_cast<uint16_t>(firstTable[va] + secondTable[vb]);
        }
    }
    return result;
}

// The first document supplies the units, the size in millimetres, the colours, the saturation
// setting and the protocol, so the order of the two arguments matters beyond the pixels.
std::unique_ptr<ScanDataItem> buildMergedDocument(const ScanDataItem& first, const ScanDataItem& second,
                                                  const QString& name)
{
    const ScanImage* imageA = first.channelImage(0);
    const ScanImage* imageB = second.channelImage(0);
    if (!imageA || !imageB)
        return nullptr;
    const OstrelNative::RawImage* rawA = imageA->rawImage();
    const OstrelNative::RawImage* rawB = imageB->rawImage();
    // These own the reduced copies that rawA or rawB may point to from here on, so they must live
    // until mergeImages has returned.
    std::unique_ptr<OstrelNative::RawImage> reducedA;
    std::unique_ptr<OstrelNative::RawImage> reducedB;
    // The narrower image gives the target binning and the wider one is reduced by it. Only widths
    // are compared here; a difference in height alone makes mergeImages return null.
    if (rawA->width() < rawB->width()) {
        reducedB = reduced(*rawB, documentBinning(first));
        rawB = reducedB.get();
    } else if (rawA->width() > rawB->width()) {
        reducedA = reduced(*rawA, documentBinning(second));
        rawA = reducedA.get();
    }
    if (!rawA || !rawB)
        return nullptr;
    std::unique_ptr<OstrelNative::RawImage> merged = mergeImages(*rawA, displayOf(first), *rawB, displayOf(second));
    if (!merged)
        return nullptr;

    ScanImage* image = ScanImage::newScanImage(merged->width(), merged->height(), 65535, false);
    // release() leaves merged empty, so its width and height have to be read before this line.
    image->setRawImage(merged.release());
    image->setUnits(imageA->units());
    image->setSizeMm(imageA->widthMm(), imageA->heightMm());
    const ScanAttributeInfo imager = scanAttributeInfo(AttributeImager);
    // The text is stored in the language in use at the time of the merge.
    image->setAttribute({imager.displayName, imager.key, imager.type, tr("Merged Image")});
    const ScanAttributeInfo date = scanAttributeInfo(AttributeImageDate);
    image->setAttribute({date.displayName, date.key, date.type, QDateTime::currentDateTime()});

    auto document = std::make_unique<ScanDataItem>(name);
    document->setDescription(tr("Merged image:\nImage 1: %1\nImage 2: %2").arg(first.name(), second.name()));
    document->addChannel(image);
    const ProtocolSettings* protocol = first.protocolSettings();
    document->setImageColormap(protocol->colorString(), 0);
    // The merged pixels already contain both display ranges, so the new document starts with the
    // automatic range of the sum. This reads the raw image set above and must come after it.
    OstrelNative::ImageTransformParameters display = OstrelNative::ImageTransform(*image->rawImage()).parameters();
    display.highlightSaturated = protocol->showSaturatedPixels();
    document->setImageTransform(display, 0);
    document->setDisplaySettings(DisplaySettings());
    document->setProtocolSettings(protocol);
    // Has to be set before a window is made for the document, because the window takes its
    // modified mark from the stack.
    document->undoStack()->setBaseUnsaved(true);
    return document;
}

bool mergeDocuments(ScanDataItem* first, ScanDataItem* second, const QString& name, QWidget* parent)
{
    if (!first || !second)
        return false;
    std::unique_ptr<ScanDataItem> document = buildMergedDocument(*first, *second, name);
    if (!document) {
        Dialogs::critical(parent, tr("Merge Image"), tr("The images cannot be merged: their sizes differ."));
        return false;
    }
    if (!theApplicationWindow)
        return false;
    // The window gets a plain pointer while the unique_ptr keeps ownership, so when no window is
    // created the document is deleted on return.
    DocumentWindow* window = theApplicationWindow->createDocumentWindow(document.get(), false, true);
    if (!window)
        return false;
    // The main window's registry owns the document from now on; the new
    // window has shown its modified mark from the stack's state already.
    document.release();
    return true;
}

void setMergeDialogRunner(MergeDialogRunner runner)
{
    gDialogRunner = std::move(runner);
}

bool mergeImage(ScanDataItem* document, QWidget* parent)
{
    if (!document)
        return false;
    // The same list serves the candidates and the name check below, so both see the documents as
    // they were before the dialog opened.
    const std::vector<ScanDataItem*> open = openDocuments();
    const std::vector<ScanDataItem*> candidates = mergeCandidates(document, open);
    if (candidates.empty()) {
        Dialogs::critical(parent, tr("Merge Image"),
                          tr("You need to have another image of the same size open before you can merge this image"));
        return false;
    }
    ImageMergeDialog dialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    dialog.setDocuments(document, candidates);
    const int result = gDialogRunner ? gDialogRunner(dialog) : dialog.exec();
    // The dialog lists the candidates in the order given, so its row number is also the index into
    // candidates. Accepting without a selection gives -1 and ends the operation without a message,
    // as cancelling does.
    const int index = dialog.selectedIndex();
    if (result != QDialog::Accepted || index < 0 || index >= static_cast<int>(candidates.size()))
        return false;
    const QString name = freeDocumentName(dialog.mergedName(), open);
    return mergeDocuments(document, candidates[static_cast<std::size_t>(index)], name, parent);
}
