// Little-endian fields inside a controller report.
#pragma once

#include "hid/UsbHid.h"

namespace OstrelNative {

inline uint16_t reportU16(const HidReport& report, std::size_t index)
{
    // The index counts from the report id byte and index + 1 must stay below 65. Bytes 0x34, 0x12
    // give 0x1234.
    return static_cast<uint16_t>(report[index] | (report[index + 1] << 8));
}

inline uint32_t reportU32(const HidReport& report, std::size_t index)
{
    // Widened before shifting: a top byte of 0x80 or more would otherwise reach the sign bit of
    // int.
    return static_cast<uint32_t>(report[index]) | (static_cast<uint32_t>(report[index + 1]) << 8)
        | (static_cast<uint32_t>(report[index + 2]) << 16) | (static_cast<uint32_t>(report[index + 3]) << 24);
}

inline void setReportU16(HidReport& report, std::size_t index, uint16_t value)
{
    report[index] = static_cast<uint8_t>(value & 0xFF);
    report[index + 1] = static_cast<uint8_t>(value >> 8);
}

} // namespace OstrelNative
