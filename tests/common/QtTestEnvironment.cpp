// One application object for the whole suite: fonts, colours and line edits
// need it. Widgets draw on the off-screen platform. The object lives until the
// process ends: the platform plugin does not release its screen when the
// application is deleted.
#include <gtest/gtest.h>

#include <QApplication>

namespace {

class QtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        mApplication = new QApplication(mArgc, mArgv);
    }

private:
    int mArgc = 1;
    char mName[16] = "test_common";
    char* mArgv[2] = {mName, nullptr};
    QApplication* mApplication = nullptr;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

// Fontconfig keeps a cache for the life of the process that the leak checker
// sees as lost, and so does Mesa's software renderer behind the 3-D view; it
// is not the program's memory.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:swrast_dri.so\n";
}
