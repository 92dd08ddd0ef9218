/*
 * Replaces the pixels of channel 0 by the result of one filter and keeps the old image for undo.
 * redo computes the result completely before it swaps, so a run without a result leaves document
 * and command as they were; undo swaps back. Both end in pixelsChanged, which has the document
 * measure again. Neither the constructor nor redo checks the parameters, so kind, size and
 * neighbour count must have passed isValidSize beforehand.
 */
#include "controllers/ImageFiltersCommand.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/UndoStack.h"
#include "widgets/ApplicationWindow.h"
#include "widgets/ProgressDialog.h"

#include "image/ImageFilters.h"
#include "system/Exception.h"

#include <QObject>

namespace {

// Kinds 5 to 13 run the kernel filter of the same rank.
constexpr int32_t kFirstKernelKind = 5;
constexpr int32_t kLastKernelKind = 13;
constexpr int32_t kLargestKernel = 9;

} // namespace

ImageFiltersCommand::ImageFiltersCommand(int32_t kind, int32_t size, int32_t neighbourCount, QUndoCommand* parent)
    : UndoCommand(parent), mKind(kind), mSize(size), mNeighbourCount(neighbourCount)
{
    // The text names filter and window, as in "Median Filter 5x5". It also heads the error message
    // in pixelsChanged.
    setText(filterName(kind) + QLatin1Char(' ') + sizeText(size));
}

ImageFiltersCommand::~ImageFiltersCommand() = default;

QString ImageFiltersCommand::filterName(int32_t kind)
{
    switch (kind) {
    case MeanCircular:
        return QObject::tr("Mean Circular Filter");
    case MedianCircular:
        return QObject::tr("Median Circular Filter");
    case MinimumCircular:
        return QObject::tr("Minimum Circular Filter");
    case MaximumCircular:
        return QObject::tr("Maximum Circular Filter");
    case GaussianBlur:
        return QObject::tr("Gaussian Blur");
    case WeightedMean:
        return QObject::tr("Weighted Mean Filter");
    case OutOfRangePixel:
        return QObject::tr("Out of Range Pixel Filter");
    case Median:
        return QObject::tr("Median Filter");
    case Maximum:
        return QObject::tr("Maximum Filter");
    case Minimum:
        return QObject::tr("Minimum Filter");
    case MidValue:
        return QObject::tr("Mid Value Filter");
    case PowerMean:
        return QObject::tr("Power Mean Filter");
    case ContraHarmonic:
        return QObject::tr("Contra Harmonic Filter");
    case Adaptive:
        return QObject::tr("Adaptive Filter");
    case KNearestNeighbour:
        return QObject::tr("k Nearest Neighbor Filter");
    default:
        return QString();
    }
}

QString ImageFiltersCommand::sizeText(int32_t size)
{
    return QStringLiteral("%1x%2").arg(size).arg(size);
}

// The size must be odd and at least 3, so that the window has a centre pixel. The circular and
// Gaussian kinds have no upper limit, kinds 5 to 13 end at 9, and the nearest neighbour filter
// limits the neighbour count instead.
bool ImageFiltersCommand::isValidSize(int32_t kind, int32_t size, int32_t neighbourCount)
{
    // Negative sizes fail too (an unsigned comparison alone would let an odd
    // negative size through).
    if (size < 3 || size % 2 == 0)
        return false;
    const uint32_t usize = static_cast<uint32_t>(size);
    if (kind >= MeanCircular && kind <= GaussianBlur)
        return true;
    if (kind >= kFirstKernelKind && kind <= kLastKernelKind)
        return usize <= static_cast<uint32_t>(kLargestKernel);
    if (kind == KNearestNeighbour) {
        // Multiplied in 64 bits: a size of 65537 already gives more than 32 bits can hold.
        const uint64_t window = static_cast<uint64_t>(usize) * usize;
        const uint32_t k = static_cast<uint32_t>(neighbourCount);
        // For size 3 the window has 9 pixels, so counts 1 to 8 pass. A count of -1 turns into
        // 4294967295 by the cast and fails.
        return k >= 1 && k < window;
    }
    return false;
}

bool ImageFiltersCommand::needsNeighbourCount(int32_t kind)
{
    return kind == KNearestNeighbour;
}

void ImageFiltersCommand::redo()
{
    ScanDataItem* doc = document();
    ScanImage* image = doc ? doc->channelImage(0) : nullptr;
    // Leaving here stores no previous image, so an undo that follows finds nothing to put back and
    // returns as well.
    if (!image || !image->rawImage())
        return;

    // Declared outside the block so that the result outlives the busy scope: the run is over and
    // the progress closed before pixels are exchanged.
    std::unique_ptr<OstrelNative::RawImage> filtered;
    {
        const UndoStack::BusyScope busy(doc->undoStack());
        OstrelNative::ImageFilters filters(image->rawImage());
        ProgressDialog progress(theApplicationWindow);
        // Kinds 5 to 14 are given the progress object. The first five filters take none, so no
        // progress is started for them.
        const bool reports = mKind >= kFirstKernelKind && mKind <= KNearestNeighbour;
        if (reports)
            progress.start();
        switch (mKind) {
        case MeanCircular:
            filtered = filters.meanCircular(mSize);
            break;
        case MedianCircular:
            filtered = filters.medianCircular(mSize);
            break;
        case MinimumCircular:
            filtered = filters.minimumCircular(mSize);
            break;
        case MaximumCircular:
            filtered = filters.maximumCircular(mSize);
            break;
        case GaussianBlur:
            filtered = filters.gaussianBlur(mSize);
            break;
        case WeightedMean:
            filtered = filters.weightedMean(mSize, &progress);
            break;
        case OutOfRangePixel:
            filtered = filters.outOfRangePixel(mSize, &progress);
            break;
        case Median:
            filtered = filters.median(mSize, &progress);
            break;
        case Maximum:
            filtered = filters.maximum(mSize, &progress);
            break;
        case Minimum:
            filtered = filters.minimum(mSize, &progress);
            break;
        case MidValue:
            filtered = filters.midValue(mSize, &progress);
            break;
        case PowerMean:
            filtered = filters.powerMean(mSize, &progress);
            break;
        case ContraHarmonic:
            filtered = filters.contraHarmonicMean(mSize, &progress);
            break;
        case Adaptive:
            filtered = filters.adaptive(mSize, &progress);
            break;
        case KNearestNeighbour:
            filtered = filters.kNearestNeighbour(mSize, mNeighbourCount, &progress);
            break;
        default:
            break;
        }
        progress.finish();
    }
    // An unknown kind ends here too. Nothing has been exchanged yet, so the image stays as it was.
    if (!filtered)
        return;

    // The kept image must not depend on a mapping of the scan file.
    image->rawImage()->makeWritable();
    // The swap hands over the old image in the same step, so the channel is not without pixels in
    // between. Holding it in mPreviousImage is what makes the command undoable.
    mPreviousImage = image->exchangeRawImage(std::move(filtered));
    pixelsChanged();
}

void ImageFiltersCommand::undo()
{
    ScanDataItem* doc = document();
    ScanImage* image = doc ? doc->channelImage(0) : nullptr;
    if (!image || !mPreviousImage)
        return;
    // The move leaves mPreviousImage null, which marks the command as undone; a second undo in a
    // row would stop at the test above. The filtered image is held locally until the views have
    // been told.
    std::unique_ptr<OstrelNative::RawImage> filtered = image->exchangeRawImage(std::move(mPreviousImage));
    // The views hear of the change before the filtered pixels go away.
    pixelsChanged();
    filtered.reset();
}

void ImageFiltersCommand::pixelsChanged()
{
    // Both callers have made sure of a document, so it is not tested again. Only the library's own
    // exception is turned into a message; others pass through to the caller.
    try {
        document()->imageDataModified(0, false);
    } catch (const OstrelNative::Exception& e) {
        // The pixels did change: the command stays, so the change can be undone.
        document()->undoStack()->showError(text(), e.message());
    }
}
