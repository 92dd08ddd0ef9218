// The program's own application object for the whole suite, so the event
// guard is the one the program runs with. Widgets draw off screen.
#include "app/Application.h"
#include "app/Startup.h"
#include "widgets/CommonResources.h"

#include <gtest/gtest.h>

namespace {

class AppEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        mApplication = new LumistoApplication(mArgc, mArgv);
        initCommonResources();
        initMainResources();
    }

private:
    int mArgc = 1;
    char mName[16] = "test_app";
    char* mArgv[2] = {mName, nullptr};
    LumistoApplication* mApplication = nullptr;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

} // namespace

// Fontconfig's cache and Mesa's software renderer (behind the 3-D view) keep
// memory for the life of the process; it is not the program's.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:swrast_dri.so\n";
}
