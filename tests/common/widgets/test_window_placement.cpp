// A frame is judged whole on the work area in the device pixels the window
// system has, not in the toolkit's pixels, in which each margin is rounded
// on its own.
#include "widgets/WindowPlacement.h"

#include <gtest/gtest.h>

TEST(FramedFromDevice, WholeInItsPixelsExactlyWhereWholeInDevicePixels)
{
    const struct
    {
        const char* name;
        qreal ratio;
        QPoint origin;
        QRect deviceFrame, deviceWork, client;
        bool whole;
    } cases[] = {
        // 150 %: the frame's last row is the screen's last (1079), or one
        // below it; rounded on its own, its bottom margin would hide that row.
        {"150 % on the last row", 1.5, QPoint(0, 0), QRect(300, 135, 1200, 945), QRect(0, 0, 1920, 1080),
         QRect(201, 110, 798, 608), true},
        {"150 % a row below", 1.5, QPoint(0, 0), QRect(300, 135, 1200, 946), QRect(0, 0, 1920, 1080),
         QRect(201, 110, 798, 608), false},
        // 125 %: a border one device pixel wide past the right edge.
        {"125 % a column past", 1.25, QPoint(0, 0), QRect(680, 100, 601, 400), QRect(0, 0, 1280, 800),
         QRect(545, 100, 480, 300), false},
        {"125 % on the last column", 1.25, QPoint(0, 0), QRect(679, 100, 601, 400), QRect(0, 0, 1280, 800),
         QRect(544, 100, 480, 300), true},
        // 100 %: device pixels are the toolkit's.
        {"100 % past the bottom", 1.0, QPoint(0, 0), QRect(900, 400, 466, 369), QRect(0, 0, 1366, 768),
         QRect(901, 422, 464, 346), false},
        {"100 % whole", 1.0, QPoint(0, 0), QRect(900, 399, 466, 369), QRect(0, 0, 1366, 768),
         QRect(901, 421, 464, 346), true},
        // A second screen at 150 % beside the first: its corner is where both
        // kinds of pixels meet.
        {"second screen past its right edge", 1.5, QPoint(1366, 0), QRect(2800, 100, 487, 300),
         QRect(1366, 0, 1920, 1080), QRect(2323, 80, 323, 180), false},
        {"second screen whole", 1.5, QPoint(1366, 0), QRect(2799, 100, 487, 300), QRect(1366, 0, 1920, 1080),
         QRect(2322, 80, 323, 180), true},
    };
    for (const auto& c : cases) {
        const WindowPlacement::Framed framed =
            WindowPlacement::framedFromDevice(c.client, c.deviceFrame, c.deviceWork, c.origin, c.ratio);
        EXPECT_EQ(framed.workArea.contains(framed.frame), c.whole) << c.name;
        EXPECT_TRUE(framed.frame.contains(framed.client)) << c.name;
    }
}
