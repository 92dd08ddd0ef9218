// Pixel-value scalers: raw 16-bit codes (logarithmic, square-root, 8-bit
// exponential, gray-response curves, calibration tables) turned into physical
// values through a lookup table with one float per possible raw value.
#pragma once

#include "image/RawImage.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace OstrelNative {

constexpr int kScalerTableSize = 65536;

class RawImageScaler
{
public:
    virtual ~RawImageScaler();
    // A new table of 65,536 entries for an image of the given maximum value.
    virtual std::unique_ptr<float[]> makeTable(uint16_t maxValue) const = 0;
};

// Codes of the older scanners: 1 linear, 2..4 exponential 8-bit codes.
class RawImageDovraScaler : public RawImageScaler
{
public:
    RawImageDovraScaler() = default;
    RawImageDovraScaler(int32_t kind, double factor, double exponent);
    std::unique_ptr<float[]> makeTable(uint16_t maxValue) const override;

    int32_t kind = 0;
    double factor = 0.0;
    double exponent = 0.0;
};

// Laser-scanner codes: 0 logarithmic, 1 square root, 2..4 linear.
class RawImageMolDynScaler : public RawImageScaler
{
public:
    RawImageMolDynScaler() = default;
    RawImageMolDynScaler(int32_t kind, double factor);
    std::unique_ptr<float[]> makeTable(uint16_t maxValue) const override;

    int32_t kind = 3;
    double factor = 1.0;
};

class RawImageGrayResponseScaler : public RawImageScaler
{
public:
    RawImageGrayResponseScaler() = default;
    RawImageGrayResponseScaler(const uint16_t* entries, int32_t count, float unitFactor);
    std::unique_ptr<float[]> makeTable(uint16_t maxValue) const override;

    std::vector<uint16_t> curve;
    float unitFactor = 1.0f;
};

class RawImageCalibrationTableScaler : public RawImageScaler
{
public:
    RawImageCalibrationTableScaler() = default;
    RawImageCalibrationTableScaler(std::vector<float> table, std::vector<std::pair<int32_t, float>> points);
    std::unique_ptr<float[]> makeTable(uint16_t maxValue) const override;

    std::vector<float> table;
    // Carried for the document files; they do not enter the table.
    std::vector<std::pair<int32_t, float>> points;
};

// Value read-out for one image: built once, then one array access per value.
class RawImageScalerConstClaim
{
public:
    RawImageScalerConstClaim(const RawImage& image, const RawImageScaler* scaler);
    virtual ~RawImageScalerConstClaim();
    RawImageScalerConstClaim(const RawImageScalerConstClaim&) = delete;
    RawImageScalerConstClaim& operator=(const RawImageScalerConstClaim&) = delete;

    float value(uint32_t raw) const { return mTable[raw & 0xFFFF]; }

private:
    const RawImage* mImage;
    std::unique_ptr<float[]> mTable;
};

} // namespace OstrelNative
