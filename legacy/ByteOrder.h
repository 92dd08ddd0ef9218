// Integers of the older files in either byte order, read from bytes that may
// lie at any alignment.
#pragma once

#include <cstdint>
#include <cstring>

namespace Dovra {

enum ByteOrderCode : uint8_t { kUnknownEndian = 0, kIntel = 1, kMotorola = 2 };

inline uint16_t load16(const uint8_t* p, uint8_t order)
{
    return order == kMotorola ? static_cast<uint16_t>((p[0] << 8) | p[1]) : static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t load32(const uint8_t* p, uint8_t order)
{
    if (order == kMotorola)
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint64_t load64(const uint8_t* p, uint8_t order)
{
    const uint64_t a = load32(p, order), b = load32(p + 4, order);
    return order == kMotorola ? (a << 32) | b : (b << 32) | a;
}

inline float loadFloat(const uint8_t* p, uint8_t order)
{
    const uint32_t bits = load32(p, order);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline double loadDouble(const uint8_t* p, uint8_t order)
{
    const uint64_t bits = load64(p, order);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Host-order stores into record memory, which need not be aligned either.
template <typename T>
inline void storeHost(uint8_t* p, T value)
{
    std::memcpy(p, &value, sizeof value);
}

template <typename T>
inline T loadHost(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

} // namespace Dovra
