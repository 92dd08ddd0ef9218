/*
 * Asks logind over the system bus for an inhibitor lock and hands the caller a file descriptor
 * that keeps it in force. A missing bus, a missing service, a timeout and an error reply all end
 * in the same -1.
 */
#include "imagers/platform/LogindInhibitor.h"

#include "settings/ProductName.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QVariant>

#include <unistd.h>

namespace {

const char kService[] = "org.freedesktop.login1";
// A busy or hung logind must not freeze the window that asked.
constexpr int kCallTimeoutMilliseconds = 2000;

} // namespace

int takeLogindInhibitor(const QString& what, const QString& why, const QString& mode)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface()
        || !bus.interface()->isServiceRegistered(QString::fromLatin1(kService)).value())
        return -1;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService),
                                                       QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("Inhibit"));
    // Inhibit takes its four strings in this order: what, who, why, mode. The product name is the
    // who.
    call << what << productName() << why << mode;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMilliseconds);
    // A timeout or a refusal comes back as an error message, so the type is tested before the
    // argument is read.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return -1;
    const auto descriptor = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    // The reply's descriptor closes with the reply; the lock lives on in a copy.
    return descriptor.isValid() ? ::dup(descriptor.fileDescriptor()) : -1;
}
