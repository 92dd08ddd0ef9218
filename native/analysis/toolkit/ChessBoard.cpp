#include "toolkit/ChessBoard.h"

#include "image/ImageLineProfile.h"

#include <cmath>
#include <memory>

namespace OstrelNative {

namespace {

// The positions k where the line crosses its mean between s[k] and s[k + 1].
void findCrossings(const uint16_t* s, int32_t length, double mean, std::vector<int32_t>& crossings)
{
    crossings.clear();
    crossings.reserve(static_cast<std::size_t>(length));
    for (int32_t k = 0; k + 1 < length; ++k) {
        const double a = s[k];
        const double b = s[k + 1];
        // A sample equal to the mean counts as below it.
        if ((a <= mean && mean < b) || (a > mean && mean >= b))
            crossings.push_back(k);
    }
}

// Square count of one line of samples; crossings is reused scratch.
double countSquares(const uint16_t* s, int32_t length, double mean, std::vector<int32_t>& crossings,
                    double& spread)
{
    findCrossings(s, length, mean, crossings);
    const std::size_t edges = crossings.size();
    if (edges < 2)
        return -1.0;

    const int32_t* c = crossings.data();
    const int64_t n = static_cast<int64_t>(edges) - 1;
    int64_t sum = 0;
    int64_t sumSquares = 0;
    for (int64_t j = 0; j < n; ++j) {
        const int64_t d = c[j + 1] - c[j];
        sum += d;
        sumSquares += d * d;
    }
    const double sumD = static_cast<double>(sum);
    spread = std::sqrt(std::fabs(static_cast<double>(sumSquares) - sumD * sumD / n) / n);

    const double first = c[0];
    const double second = c[1];
    const double lastButOne = c[edges - 2];
    const double last = c[edges - 1];
    return static_cast<double>(n) + first / (second - first) + (length - last) / (last - lastButOne);
}

} // namespace

ChessBoard::ChessBoard(const RawImage* target) : image(target) {}

ChessBoard::~ChessBoard() = default;

// The row or column through the image; null without an image or when the
// line lies outside it.
std::unique_ptr<ImageLineProfile> ChessBoard::lineProfile(int32_t line, bool horizontal) const
{
    if (!image)
        return nullptr;
    auto profile = std::make_unique<ImageLineProfile>(*image, 0);
    if (!(horizontal ? profile->extractRow(line) : profile->extractColumn(line)))
        return nullptr;
    return profile;
}

double ChessBoard::squareCount(int32_t line, double& spread, bool horizontal) const
{
    const std::unique_ptr<ImageLineProfile> profile = lineProfile(line, horizontal);
    if (!profile)
        return -1.0;
    std::vector<int32_t> crossings;
    return countSquares(profile->samples(), profile->length(), profile->mean(), crossings, spread);
}

double ChessBoard::squareSize(int32_t line, bool horizontal) const
{
    const std::unique_ptr<ImageLineProfile> profile = lineProfile(line, horizontal);
    if (!profile)
        return -1.0;
    std::vector<int32_t> crossings;
    findCrossings(profile->samples(), profile->length(), profile->mean(), crossings);
    if (crossings.size() < 2)
        return -1.0;
    // The spacings between the first and the last edge add up to their distance.
    return static_cast<double>(crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
}

double ChessBoard::measure(double& spread, bool horizontal) const
{
    double bestSpread = -1.0;
    double bestCount = -1.0;
    if (image) {
        ImageLineProfile profile(*image, 0);
        std::vector<int32_t> crossings;
        const int32_t lines = horizontal ? image->height() : image->width();
        for (int32_t line = 0; line < lines; ++line) {
            if (!(horizontal ? profile.extractRow(line) : profile.extractColumn(line)))
                continue;
            double lineSpread = -1.0;
            const double count =
                countSquares(profile.samples(), profile.length(), profile.mean(), crossings, lineSpread);
            // Of equally even lines the first one wins.
            if (lineSpread > 0.0 && count > 3.0 && (bestSpread < 0.0 || lineSpread < bestSpread)) {
                bestSpread = lineSpread;
                bestCount = count;
            }
        }
    }
    spread = bestSpread;
    return bestCount;
}

} // namespace OstrelNative
