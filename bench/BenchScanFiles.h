// Set-up shared by the benchmarks of the scan file itself: a one-channel
// 16-bit scan of noise saved as a scan file, and the plain read of the same
// bytes the file's open is measured beside.
#pragma once

#include "ScanDataItemIO.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "image/RawImage.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace LumistoBench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// A side x side scan of 16-bit noise from the seed, saved as a scan file in
// the folder; the document has its file path.
inline std::unique_ptr<ScanDataItem> savedNoiseScan(const QString& name, int32_t side, unsigned seed,
                                                    const QString& folder)
{
    auto document = std::make_unique<ScanDataItem>(name);
    ScanImage* image = ScanImage::newScanImage(side, side, 65535, true);
    {
        OstrelNative::RawImageClaim claim(*image->rawImage());
        std::mt19937 rng(seed);
        uint16_t* p = claim.data();
        const int64_t pixels = int64_t(side) * side;
        for (int64_t i = 0; i < pixels; ++i)
            p[i] = static_cast<uint16_t>(rng());
    }
    document->addChannel(image);
    writeScanFileAs(document.get(), folder, false);
    return document;
}

// One read() of the bytes of the file into memory, as a simple image library
// would read its raw buffer back.
inline void plainRead(const QString& path, void* data, std::size_t bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    char* p = static_cast<char*>(data);
    while (fd >= 0 && bytes > 0) {
        const ssize_t n = ::read(fd, p, bytes);
        if (n <= 0)
            break;
        p += n;
        bytes -= static_cast<std::size_t>(n);
    }
    if (fd >= 0)
        ::close(fd);
}

} // namespace LumistoBench
