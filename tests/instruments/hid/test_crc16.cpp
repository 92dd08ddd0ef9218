#include "hid/Crc16.h"

#include <gtest/gtest.h>

#include <cstring>

using OstrelNative::Crc16;

TEST(Crc16, PublishedCheckValueOfArcVariant)
{
    // The catalogued check value of CRC-16/ARC over the nine ASCII digits.
    const char* digits = "123456789";
    EXPECT_EQ(Crc16::compute(reinterpret_cast<const uint8_t*>(digits), std::strlen(digits)), 0xBB3D);
    EXPECT_EQ(Crc16::compute(nullptr, 0), 0);
    // One byte: the table entry itself.
    const uint8_t one = 0x01;
    EXPECT_EQ(Crc16::compute(&one, 1), 0xC0C1);
}
