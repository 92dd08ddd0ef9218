#include "app/Application.h"

#include "widgets/Dialogs.h"

#include <cstdio>
#include <cstdlib>

LumistoApplication::LumistoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

LumistoApplication::~LumistoApplication() = default;

QString LumistoApplication::guardMessage()
{
    return QStringLiteral("Lumisto has encountered some difficulties. Please restart the imager, then Lumisto.");
}

bool LumistoApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        fatalExit();
    }
}

void LumistoApplication::fatalExit()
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
