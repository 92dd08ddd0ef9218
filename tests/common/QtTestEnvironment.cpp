/*
 * Registers a QApplication-based environment with GoogleTest during static initialisation, before
 * the tests run.
 */
#include "QtSuiteEnvironment.h"

#include <QApplication>

namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtSuiteEnvironment<QApplication>("test_common"));

} // namespace
