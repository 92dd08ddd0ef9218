/*
 * Checks that an exception leaving a slot shows the message, runs the hook set for a fatal exit
 * and ends the process with code 1. The death test's child prints both steps to its error output,
 * and the pattern expects the two lines in that order.
 */
#include "app/Application.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

namespace {

// Writes every message box to the error output, where the death test reads it.
class PrintingDialogs final : public DialogHandler
{
public:
    QMessageBox::StandardButton message(MessageKind, QWidget*, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(title), qPrintable(text));
        return QMessageBox::Ok;
    }
    QStringList files(FileKind, QWidget*, const QString&, const QString&, const QString&, QString*) override
    {
        return {};
    }
};

void throwFromASlot()
{
    static PrintingDialogs dialogs;
    Dialogs::setHandler(&dialogs);
    auto* app = static_cast<LumistoApplication*>(QCoreApplication::instance());
    app->setBeforeFatalExit([] { std::fprintf(stderr, "imagers released\n"); });
    QTimer::singleShot(0, [] { throw std::runtime_error("a slot failed"); });
    QCoreApplication::exec();
    // Reached only if exec() returns instead of the process ending; exit code 0 then fails the
    // expected 1.
    std::fprintf(stderr, "the event loop ended normally\n");
    std::exit(0);
}

} // namespace

TEST(EventGuard, ExceptionFromASlotShowsTheMessageAndEndsWithOne)
{
    // This style runs the test binary afresh for the child, so no half-copied threads of the
    // parent come along.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(throwFromASlot(), ::testing::ExitedWithCode(1),
                "\\[Lumisto\\] Lumisto has encountered some difficulties\\. Please restart the imager, then "
                "Lumisto\\.\nimagers released");
}
