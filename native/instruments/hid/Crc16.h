// CRC-16/ARC: reflected polynomial 0xA001, initial value 0, no final XOR. The
// controllers store it after the calibration data in their memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace OstrelNative {

class Crc16
{
public:
    // The CRC of length bytes; 0 for none.
    static uint16_t compute(const uint8_t* data, std::size_t length);
};

} // namespace OstrelNative
