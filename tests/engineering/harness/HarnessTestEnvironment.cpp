// The program's own application object for the whole suite, with its resources.
#include "QtSuiteEnvironment.h"

#include "app/Application.h"
#include "app/Startup.h"
#include "widgets/CommonResources.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtSuiteEnvironment<LumistoApplication>("test_ldt_harness", [] {
        initCommonResources();
        initMainResources();
    }));

} // namespace
