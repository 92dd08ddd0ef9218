#include "imagers/platform/LogindKeepAwake.h"

#include <gtest/gtest.h>

namespace {

// With or without logind on the machine, holding and releasing in any order
// is safe, and a release always lets go.
TEST(LogindKeepAwake, ReleaseLetsGoWhateverTheSystemOffers)
{
    LogindKeepAwake awake;
    awake.release();
    EXPECT_FALSE(awake.isHeld());
    awake.hold();
    awake.hold();
    awake.release();
    EXPECT_FALSE(awake.isHeld());
    awake.release();
    EXPECT_FALSE(awake.isHeld());
}

} // namespace
