#include "app/Application.h"

#include "widgets/Dialogs.h"

#include <cstdio>
#include <cstdlib>

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

Application::~Application() = default;

QString Application::guardMessage()
{
    return QStringLiteral("Lumisto has encountered some difficulties. Please restart the imager, then Lumisto.");
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        fatalExit();
    }
}

void Application::fatalExit()
{
    // An exception while the message shows must not open a second one.
    if (!mInFatalExit) {
        mInFatalExit = true;
        Dialogs::critical(nullptr, QStringLiteral("Lumisto"), guardMessage());
        if (mBeforeFatalExit)
            mBeforeFatalExit();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // No normal clean-up: the state that threw cannot be trusted to unwind.
    std::_Exit(kGuardExitCode);
}
