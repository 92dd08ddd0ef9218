// An application object made as the program makes it: its locale set-up is
// what decides how the C library reads and writes numbers, and the file
// tests run once more under a comma locale to show that files do not care.
#include "QtSuiteEnvironment.h"

#include <QApplication>

namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtSuiteEnvironment<QApplication>("test_fileio"));

} // namespace
