// The undoable replacement of a document's first channel by a filtered copy:
// one of the fifteen image filters runs on the channel's pixels, the previous
// image is kept for undo, and the document measures its lane frames and
// volumes again on the new pixels. Every redo filters the current pixels anew;
// the filtered image is not kept across an undo.
#pragma once

#include "document/UndoCommand.h"

#include "image/RawImage.h"

#include <QString>

#include <cstdint>
#include <memory>

class ImageFiltersCommand : public UndoCommand
{
public:
    enum EFilterKind {
        MeanCircular = 0,
        MedianCircular = 1,
        MinimumCircular = 2,
        MaximumCircular = 3,
        GaussianBlur = 4,
        WeightedMean = 5,
        OutOfRangePixel = 6,
        Median = 7,
        Maximum = 8,
        Minimum = 9,
        MidValue = 10,
        PowerMean = 11,
        ContraHarmonic = 12,
        Adaptive = 13,
        KNearestNeighbour = 14
    };

    ImageFiltersCommand(int32_t kind, int32_t size, int32_t neighbourCount, QUndoCommand* parent = nullptr);
    ~ImageFiltersCommand() override;

    void redo() override;
    void undo() override;

    // The filter's name; empty outside 0 to 14.
    static QString filterName(int32_t kind);
    // "5x5" for 5.
    static QString sizeText(int32_t size);
    static bool isValidSize(int32_t kind, int32_t size, int32_t neighbourCount);
    static bool needsNeighbourCount(int32_t kind);

    int32_t kind() const { return mKind; }
    int32_t size() const { return mSize; }
    int32_t neighbourCount() const { return mNeighbourCount; }
    // The image before the last redo; null while the command is undone.
    const OstrelNative::RawImage* previousImage() const { return mPreviousImage.get(); }

private:
    // Tells the document its pixels changed; a measurement that fails on them
    // is reported, the pixel change stands and stays undoable.
    void pixelsChanged();

    int32_t mKind;
    int32_t mSize;
    int32_t mNeighbourCount;
    std::unique_ptr<OstrelNative::RawImage> mPreviousImage;
};
