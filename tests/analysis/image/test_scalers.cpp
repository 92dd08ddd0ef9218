/*
 * Checks the scalers that turn 16-bit pixel values into floats. A scaler builds a lookup table for
 * a given maximum value, and a claim on an image reads values through such a table, or unchanged
 * when it has no scaler. Tables can be indexed up to 65535 even when the maximum is lower.
 */
#include "image/RawImageScaler.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace OstrelNative;

namespace {
// The table does not depend on the scaler's lifetime, so tests may pass a temporary.
std::unique_ptr<float[]> tableOf(const RawImageScaler& s, uint16_t maxValue) { return s.makeTable(maxValue); }
} // namespace

TEST(Scalers, IdentityClaim)
{
    RawImage image(ImageSize{1, 1}, 65535);
    RawImageScalerConstClaim claim(image, nullptr);
    for (uint32_t v : {0u, 1u, 4095u, 65535u})
        EXPECT_EQ(claim.value(v), static_cast<float>(v));
    // Only the low 16 bits of the value count, so 65543 reads as 7.
    EXPECT_EQ(claim.value(65536 + 7), 7.0f);
}

TEST(Scalers, DovraKinds)
{
    const auto linear = tableOf(RawImageDovraScaler(1, 0.5, 0), 65535);
    EXPECT_FLOAT_EQ(linear[0], 0);
    EXPECT_FLOAT_EQ(linear[65535], 32767.5f);

    const auto expo = tableOf(RawImageDovraScaler(2, 3.0, 0.01), 255);
    // Zero stays exactly 0, although the exponential would give 3 * exp(-2.55), about 0.23.
    EXPECT_EQ(expo[0], 0.0f);
    EXPECT_FLOAT_EQ(expo[255], 3.0f);
    EXPECT_FLOAT_EQ(expo[1], static_cast<float>(3.0 * std::exp(-254 * 0.01)));
    // Entries past the maximum value repeat the entry at the maximum.
    EXPECT_EQ(expo[256], expo[255]);
    EXPECT_EQ(expo[65535], expo[255]);

    const auto k3 = tableOf(RawImageDovraScaler(3, 2.0, 0.001), 255);
    EXPECT_FLOAT_EQ(k3[10], static_cast<float>(std::exp(10 * 0.001) * 20.0));
    const auto k4 = tableOf(RawImageDovraScaler(4, 2.0, 0.01), 255);
    EXPECT_FLOAT_EQ(k4[100], static_cast<float>((std::pow(std::exp(0.01), 100) - 1) * 2.0));
    EXPECT_EQ(k4[300], k4[255]);
}

TEST(Scalers, MolecularDynamicsKinds)
{
    const auto log0 = tableOf(RawImageMolDynScaler(0, 0.0), 4096);
    EXPECT_FLOAT_EQ(log0[4095], static_cast<float>(std::pow(10.0, 4095 * 5.0 / 65535) - 1));
    // With a maximum of 4096 the last computed entry is 4095, one below it, and the rest repeat
    // that entry.
    EXPECT_EQ(log0[4096], log0[4095]);
    EXPECT_EQ(log0[65535], log0[4095]);
    const auto full = tableOf(RawImageMolDynScaler(0, 0.0), 65535);
    EXPECT_NEAR(full[65534], std::pow(10.0, 65534 * 5.0 / 65535) - 1, 0.1);

    const auto sq = tableOf(RawImageMolDynScaler(1, -1.0), 65535);
    // Dividing and multiplying by 21471 cancel out, leaving the square times the small constant.
    EXPECT_FLOAT_EQ(sq[65534], static_cast<float>(65534.0 * 65534.0 / 21471.0 * (21471.0 * 0.00004657444925713753)));
    EXPECT_FLOAT_EQ(tableOf(RawImageMolDynScaler(2, 0), 100)[10], 15.26f);
    EXPECT_FLOAT_EQ(tableOf(RawImageMolDynScaler(3, 2.0), 100)[10], 20.0f);
    EXPECT_FLOAT_EQ(tableOf(RawImageMolDynScaler(4, 0), 100)[10], 0.01f);
}

TEST(Scalers, CurvesAndTables)
{
    std::vector<uint16_t> curve(256);
    for (int i = 0; i < 256; ++i)
        curve[static_cast<std::size_t>(i)] = static_cast<uint16_t>(i * 2);
    const auto gray = tableOf(RawImageGrayResponseScaler(curve.data(), 256, 0.5f), 255);
    // The curve doubles its index and the unit factor halves it again: 200 * 0.5 = 100.
    EXPECT_FLOAT_EQ(gray[100], 100.0f);
    EXPECT_FLOAT_EQ(gray[65535], 255.0f);
    EXPECT_EQ(tableOf(RawImageGrayResponseScaler(curve.data(), 256, 0.5f), 0)[100], 0.0f);
    // Without a curve the given factor 7 is dropped for a neutral 1.
    EXPECT_EQ(RawImageGrayResponseScaler(nullptr, 0, 7.0f).unitFactor, 1.0f);

    std::vector<float> big(70000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<float>(i);
    const auto cal = tableOf(RawImageCalibrationTableScaler(big, {}), 0);
    // The calibration table ignores the maximum value of 0, and values beyond index 65535 are not
    // needed.
    EXPECT_EQ(cal[65535], 65535.0f);
    EXPECT_EQ(tableOf(RawImageCalibrationTableScaler({}, {}), 10)[5], 0.0f);

    RawImage image(ImageSize{1, 1}, 255);
    RawImageGrayResponseScaler scaler(curve.data(), 256, 1.0f);
    // The scaler is passed by address and is declared first, so it outlives the claim.
    RawImageScalerConstClaim claim(image, &scaler);
    EXPECT_EQ(claim.value(3), 6.0f);
}
