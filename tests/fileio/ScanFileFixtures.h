// Small scan documents for the file tests: images with a recognisable pattern,
// and helpers that compare what a file gave back with what was saved.
#pragma once

#include "document/ScanChannelData.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "image/RawImage.h"
#include "system/Exception.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// Each pixel is seed + 131·y + 7·x cut to 16 bits: with seed 3, pixel (2, 1) is 3 + 131 + 14 =
// 148. Rows and columns step by different amounts, so a shifted or transposed image shows up in a
// comparison.
inline ScanImage* patternImage(int32_t width, int32_t height, uint16_t seed)
{
    ScanImage* image = ScanImage::newScanImage(width, height, 65535, true);
    OstrelNative::RawImageClaim claim(*image->rawImage());
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            claim.setPixel(x, y, static_cast<uint16_t>(seed + 131 * y + 7 * x));
    return image;
}

inline std::vector<uint16_t> pixelsOf(const ScanImage* image)
{
    OstrelNative::RawImageConstClaim claim(*image->rawImage());
    return std::vector<uint16_t>(claim.data(), claim.data() + claim.pixelCount());
}

inline std::unique_ptr<ScanDataItem> oneChannelDocument(int32_t width = 16, int32_t height = 8)
{
    auto document = std::make_unique<ScanDataItem>(QStringLiteral("gel"));
    document->addChannel(patternImage(width, height, 3));
    return document;
}

// Only OstrelNative::Exception is caught; others pass through to the test. An empty result
// normally means that nothing was thrown.
inline QString messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const OstrelNative::Exception& e) {
        return e.message();
    }
    return QString();
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

inline void writeFileBytes(const QString& path, const QByteArray& bytes)
{
    // Removing the path first makes the write create a new file, so a second link to the old one
    // keeps its bytes.
    QFile::remove(path);
    QFile f(path);
    // ASSERT_TRUE leaves only this function; the calling test runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
