#include "hid/Crc16.h"

#include <array>

namespace OstrelNative {

namespace {
// Entry i: i shifted right eight times, each shift followed by an XOR with the
// polynomial when the bit shifted out was 1.
constexpr std::array<uint16_t, 256> makeTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t value = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? static_cast<uint16_t>((value >> 1) ^ 0xA001u) : static_cast<uint16_t>(value >> 1);
        table[i] = value;
    }
    return table;
}
constexpr std::array<uint16_t, 256> kTable = makeTable();
} // namespace

uint16_t Crc16::compute(const uint8_t* data, std::size_t length)
{
    uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ kTable[(crc ^ data[i]) & 0xFFu]);
    return crc;
}

} // namespace OstrelNative
