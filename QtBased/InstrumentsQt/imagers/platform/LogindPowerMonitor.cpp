/*
 * Turns logind's sleep signal into suspending and resumed, and holds the lock that delays the
 * sleep. The two halves are independent: start subscribes to the signal, while holdDelay and
 * releaseDelay can be repeated without leaking a descriptor or closing one twice.
 */
#include "imagers/platform/LogindPowerMonitor.h"

#include "imagers/platform/LogindInhibitor.h"

#include <QDBusConnection>

#include <unistd.h>

PowerMonitor::~PowerMonitor() = default;

LogindPowerMonitor::~LogindPowerMonitor()
{
    releaseDelay();
}

void LogindPowerMonitor::start()
{
    if (mListening)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    // A failed connect returns false, so a later start tries again; a successful one blocks a
    // second subscription, which would double each signal.
    mListening = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                             this, SLOT(onPrepareForSleep(bool)));
}

void LogindPowerMonitor::holdDelay()
{
    if (isDelayHeld())
        return;
    mDescriptor = takeLogindInhibitor(QStringLiteral("sleep"), QStringLiteral("Releasing the imagers"),
                                      QStringLiteral("delay"));
}

void LogindPowerMonitor::releaseDelay()
{
    if (!isDelayHeld())
        return;
    ::close(mDescriptor);
    mDescriptor = -1;
}

void LogindPowerMonitor::onPrepareForSleep(bool sleeping)
{
    if (sleeping)
        emit suspending();
    else
        emit resumed();
}
