// The application object. Every event passes through its guard: an exception
// that reaches the event loop tells the user to restart, lets the imagers go
// and ends the process with exit code 1, before Qt's own code, which is not
// built for exceptions, can unwind into undefined state.
#pragma once

#include <QApplication>

#include <functional>

class LumistoApplication : public QApplication
{
    Q_OBJECT

public:
    static constexpr int kGuardExitCode = 1;

    LumistoApplication(int& argc, char** argv);
    ~LumistoApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs after the message, before the process ends (the imagers are released here).
    void setBeforeFatalExit(std::function<void()> cleanup) { mBeforeFatalExit = std::move(cleanup); }

    // "Lumisto has encountered some difficulties. Please restart the imager, then Lumisto."
    static QString guardMessage();
    // Shows the message and ends the process; never returns.
    [[noreturn]] void fatalExit();

private:
    std::function<void()> mBeforeFatalExit;
    bool mInFatalExit = false;
};
