#include "imagers/platform/LogindKeepAwake.h"

#include "settings/ProductName.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QVariant>

#include <unistd.h>

namespace {

const char kService[] = "org.freedesktop.login1";
// A busy or hung logind must not freeze the window that opened the imager.
constexpr int kCallTimeoutMilliseconds = 2000;

} // namespace

KeepAwake::~KeepAwake() = default;

LogindKeepAwake::~LogindKeepAwake()
{
    release();
}

void LogindKeepAwake::hold()
{
    if (isHeld())
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface()
        || !bus.interface()->isServiceRegistered(QString::fromLatin1(kService)).value())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService),
                                                       QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << productName() << QStringLiteral("An imager is in use")
         << QStringLiteral("block");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    const auto descriptor = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    // The reply's descriptor closes with the reply; the inhibitor lives on in a copy.
    if (descriptor.isValid())
        mDescriptor = ::dup(descriptor.fileDescriptor());
}

void LogindKeepAwake::release()
{
    if (!isHeld())
        return;
    ::close(mDescriptor);
    mDescriptor = -1;
}
