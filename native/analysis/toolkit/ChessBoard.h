// Measurement of a chess-board target image: how many squares a row or column
// crosses, how large they are, and how evenly the square edges along it are
// spaced. An edge is a
// crossing of the line's mean intensity; the image is borrowed, not owned.
#pragma once

#include "image/RawImage.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace OstrelNative {

class ImageLineProfile;

class ChessBoard
{
public:
    explicit ChessBoard(const RawImage* image);
    virtual ~ChessBoard();

    // Squares along row `line` (horizontal) or column `line`; spread receives
    // the standard deviation of the edge spacings. -1, with spread untouched,
    // when the line has fewer than two edges or lies outside the image.
    double squareCount(int32_t line, double& spread, bool horizontal) const;
    // Mean size in pixels of the squares along row `line` (horizontal) or
    // column `line`: the mean spacing of its edges. -1 when the line has fewer
    // than two edges or lies outside the image.
    double squareSize(int32_t line, bool horizontal) const;
    // Square count of the line with the most even edges (spread above 0 and
    // more than 3 squares), its spread written to spread. With no such line
    // the result and spread are -1.
    double measure(double& spread, bool horizontal) const;

private:
    std::unique_ptr<ImageLineProfile> lineProfile(int32_t line, bool horizontal) const;

    const RawImage* image;
};

} // namespace OstrelNative
