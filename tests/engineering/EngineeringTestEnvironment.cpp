// The program's own application object for the whole suite, so the tools run
// under the event guard the program runs with.
#include "QtSuiteEnvironment.h"

#include "app/Application.h"
#include "app/Startup.h"
#include "widgets/CommonResources.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtSuiteEnvironment<LumistoApplication>("test_engineering", [] {
        initCommonResources();
        initMainResources();
    }));

} // namespace
