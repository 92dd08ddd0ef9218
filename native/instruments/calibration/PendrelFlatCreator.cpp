/*
 * Picks a fall-off table by application id or tray type, joins its percentages to the shared
 * distances, and passes the points with the base image to a new SplinedFlatFieldImage. The two
 * create methods differ only in the lookup they use. The class keeps no state: the tables are
 * compile-time constants, and each call builds its own list of points.
 */
#include "calibration/PendrelFlatCreator.h"

#include <array>

using OstrelNative::FloatPoint;

namespace {

using Percentages = std::array<float, 14>;

// One entry longer than Percentages: the leading 0 is the centre, and the other fourteen pair by
// index with the values of each table. Changing or reordering a distance therefore shifts the
// meaning of all tables at once.
constexpr std::array<float, 15> kDistances = {0.0f,     61.1656f, 123.58f,  184.745f, 247.159f,
                                              309.573f, 370.739f, 433.152f, 495.566f, 556.732f,
                                              619.146f, 681.56f,  742.725f, 805.139f, 867.553f};

// Empty braces set all fourteen values to 0. In the same way, a table written with too few numbers
// still compiles and ends in zeros, while one with too many does not compile.
constexpr Percentages kZeros = {};
// Runs from -0.25 percent at distance 61.1656 to -14 at 867.553. The last value rises again from
// -15.5, so code using these tables cannot assume they fall steadily.
constexpr Percentages kEthidiumBromide = {-0.25f, -0.8f, -1.8f, -2,   -3,     -3.5f, -5,
                                          -8,     -9.5f, -11.5f, -13.5f, -14.2f, -15.5f, -14};
constexpr Percentages kSybrGreen = {-0.5f, -1, -1.8f, -3.3f, -5.2f, -7.4f, -11, -16, -21, -27, -35, -43, -49, -56};
constexpr Percentages kSybrGreenBlue = {-0.5f, 0,     -1,  -3,    -5.5f, -8.5f, -13.3f,
                                        -18.5f, -24, -30.5f, -37, -43,   -50,   -59};
// Holds the same numbers as kSybrGreen but is a table of its own, so a change to one does not
// reach the other.
constexpr Percentages kSybrSafe = {-0.5f, -1, -1.8f, -3.3f, -5.2f, -7.4f, -11, -16, -21, -27, -35, -43, -49, -56};
// Changes sign along the radius: positive out to 247.159 and negative from 309.573 on.
constexpr Percentages kSybrSafeBlue = {1, 1.4f, 1.5f, 1, -1.5f, -4.2f, -8.3f, -13, -20, -27.5f, -37, -46, -53, -62};
constexpr Percentages kSybrGold = {-0.5f, -2, -3, -4.5f, -6.5f, -9, -13, -17.5f, -23.5f, -31, -38.5f, -46.5f, -57, -67};
constexpr Percentages kSybrGoldBlue = {0, -1, -1.5f, -3, -5, -8, -12.5f, -17.5f, -23.5f, -30, -37, -42.5f, -51, -57};
// Differs from kSybrGreen in two places only: -22.5 instead of -21 at 556.732, and -37 instead of
// -35 at 681.56.
constexpr Percentages kGelGreen = {-0.5f, -1, -1.8f, -3.3f, -5.2f, -7.4f, -11, -16, -22.5f, -27, -37, -43, -49, -56};
// Peaks at 4.8 percent at distance 184.745 and turns negative from 370.739 on.
constexpr Percentages kGelGreenBlue = {2, 3.4f, 4.8f, 4, 1.5f, -1.2f, -7.3f, -12.75f, -20, -27.5f, -37, -46, -53, -62};
constexpr Percentages kGelRed = {0, 0, -0.5f, -1, -2.5f, -3.2f, -5.8f, -7, -9, -13.8f, -20, -23.75f, -27, -32};
// Percentages may go beyond -100, as the last two do here, so a range check at -100 would reject
// valid tables.
constexpr Percentages kFaroline = {-0.5f, -1, -4, -8, -12, -17, -22, -28, -35, -45, -59, -75, -105, -170};
constexpr Percentages kCoomassieFluorOrange = {-1,  -1.5f, -3.5f, -6,  -9,  -13, -17.5f,
                                               -23, -31,   -40,   -55, -70, -90, -110};
constexpr Percentages kSyproRuby = {-1.2f, -2.3f, -2.6f, -3,  -3.5f,  -4.7f, -6.8f,
                                    -7.25f, -8.5f, -13.8f, -20, -29.75f, -37, -46.5f};
constexpr Percentages kKrypton = {-3, -9, -14, -20, -26, -32, -36, -43, -54, -66, -79, -100, -140, -180};
constexpr Percentages kOstriva = {-2.5f, -6, -8.5f, -10, -12.5f, -14.5f, -19, -23, -28, -37, -46, -53, -60, -75};
constexpr Percentages kNimbra = {-1, -3.5f, -5, -6.5f, -8.5f, -12, -17, -23, -33, -40.5f, -48, -55.5f, -66, -85};

// This table and the next describe a tray alone and are reached through trayFalloff, not through
// an application id.
constexpr Percentages kUvTrayFalloff = {-0.75f,  -1.69f,  -2.74f, -4,     -5.81f,  -7.79f,  -11.16f,
                                 -15.01f, -19.6f, -25.61f, -33.64f, -41.01f, -48.45f, -57.13f};
constexpr Percentages kBlueTrayFalloff = {0.63f,  0.95f,   0.95f, -0.25f, -2.63f, -5.48f, -10.35f,
                                   -15.44f, -21.88f, -28.88f, -37,  -44.38f, -51.75f, -60};

constexpr int kBlueTray = 2;

// Always gives fifteen points in order of rising distance, starting with the centre at 0 percent.
std::vector<FloatPoint> table(const Percentages& percentages)
{
    std::vector<FloatPoint> points;
    points.reserve(kDistances.size());
    points.emplace_back(kDistances[0], 0.0f);
    // The index is shifted by one because the centre was added above; the last value, index 13,
    // meets distance 14.
    for (std::size_t i = 0; i < percentages.size(); ++i)
        points.emplace_back(kDistances[i + 1], percentages[i]);
    return points;
}

// Returns a reference to a constant with static lifetime, so it stays valid after the call. The
// tray type matters only for ids 2 to 5; other ids give the same table on each tray.
const Percentages& applicationPercentages(int applicationId, int trayType)
{
    const bool blue = trayType == kBlueTray;
    switch (applicationId) {
    case 1: return kEthidiumBromide;
    case 2: return blue ? kSybrGreenBlue : kSybrGreen;
    case 3: return blue ? kSybrSafeBlue : kSybrSafe;
    case 4: return blue ? kSybrGoldBlue : kSybrGold;
    case 5: return blue ? kGelGreenBlue : kGelGreen;
    case 6: return kGelRed;
    case 15: return kFaroline;
    case 17: return kCoomassieFluorOrange;
    case 18: return kSyproRuby;
    case 22: return kKrypton;
    case 37: return kOstriva;
    // Both ids share one table, so a change to kNimbra affects the two of them.
    case 43:
    case 44: return kNimbra;
    // An unknown id is not an error: it gets fifteen points at 0 percent.
    default: return kZeros;
    }
}

} // namespace

PendrelFlatCreator::~PendrelFlatCreator() = default;

std::vector<FloatPoint> PendrelFlatCreator::applicationFalloff(int applicationId, int trayType)
{
    return table(applicationPercentages(applicationId, trayType));
}

// Tray types other than 0 and 2 get the zeros, again without an error.
std::vector<FloatPoint> PendrelFlatCreator::trayFalloff(int trayType)
{
    switch (trayType) {
    case 0: return table(kUvTrayFalloff);
    case kBlueTray: return table(kBlueTrayFalloff);
    default: return table(kZeros);
    }
}

std::unique_ptr<OstrelNative::SplinedFlatFieldImage>
PendrelFlatCreator::createApplicationFlat(int applicationId, int trayType, const OstrelNative::ImageSize& size,
                                          uint16_t maxValue, const OstrelNative::RawImage& base)
{
    return std::make_unique<OstrelNative::SplinedFlatFieldImage>(size, maxValue, base,
                                                                 applicationFalloff(applicationId, trayType), true);
}

std::unique_ptr<OstrelNative::SplinedFlatFieldImage>
PendrelFlatCreator::createTrayFlat(int trayType, const OstrelNative::ImageSize& size, uint16_t maxValue,
                                   const OstrelNative::RawImage& base)
{
    return std::make_unique<OstrelNative::SplinedFlatFieldImage>(size, maxValue, base, trayFalloff(trayType), true);
}
