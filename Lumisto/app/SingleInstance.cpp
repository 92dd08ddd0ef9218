/*
 * Gives one process per user the messages of later starts: a lock file decides the role and a
 * local socket carries the text. start() comes first, since listen() works only for the role
 * First. sendMessage() writes a length and a UTF-8 text and waits for a receipt; on the other side
 * acceptConnection() and readMessage() take it in and deliver() passes it on. Messages that come
 * before startDelivering() wait in mPending. handOverText() and existingFiles() write and read the
 * text, a list of paths joined by semicolons.
 */
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <thread>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The array has a fourth byte, the closing zero, which is not sent; kReceiptBytes must follow the
// length of the text.
const char kReceipt[] = "ack";
constexpr int kReceiptBytes = 3;
constexpr int kHeaderBytes = 4;
// A connection that does not deliver its message in this time is dropped.
constexpr int kReadTimeoutMs = 5000;

bool sameUser(qintptr descriptor)
{
    // A failed lookup gives -1, which no user id equals once widened to long long, so an unknown
    // peer counts as another user.
    return localPeerUserId(descriptor) == static_cast<long long>(::geteuid());
}

int remaining(const QElapsedTimer& clock, int timeoutMs)
{
    // Held at 0 because Qt's wait functions take -1 for no time limit: 1200 ms into a limit of
    // 1000 gives 0, not -200.
    return std::max(0, timeoutMs - static_cast<int>(clock.elapsed()));
}

} // namespace

long long localPeerUserId(qintptr socketDescriptor)
{
#ifdef SO_PEERCRED
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (socketDescriptor < 0
        || ::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return static_cast<long long>(credentials.uid);
#else
    Q_UNUSED(socketDescriptor);
    return -1;
#endif
}

SingleInstance::SingleInstance(const QString& id, QObject* parent) : QObject(parent)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // The temporary folder can be shared by users, so the user id is part of the name: id "app"
    // and user 1000 give "app-1000.lock".
    const QString stem = QStringLiteral("%1-%2").arg(id).arg(static_cast<qulonglong>(::geteuid()));
    mSocketPath = QDir(folder).absoluteFilePath(stem + QStringLiteral(".socket"));
    mLockPath = QDir(folder).absoluteFilePath(stem + QStringLiteral(".lock"));
}

SingleInstance::~SingleInstance()
{
    if (mServer)
        mServer->close();
}

SingleInstance::Role SingleInstance::start(QString* error)
{
    // The lock records the holder's program name, and a later start takes a
    // lock whose holder runs under another name for stale. Before the
    // application object exists that name is empty: give it the executable's.
    if (QCoreApplication::applicationName().isEmpty()) {
        const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        if (!executable.isEmpty())
            QCoreApplication::setApplicationName(QFileInfo(executable).fileName());
    }
    mLock = std::make_unique<QLockFile>(mLockPath);
    // The lock of a process that died is taken over at once.
    mLock->setStaleLockTime(0);
    // With a stale time of 0, age alone does not make a lock stale, so a long-running holder keeps
    // it. LockFailedError means that another process holds it; after any other error this process
    // runs as Alone.
    if (!mLock->tryLock(0)) {
        if (mLock->error() == QLockFile::LockFailedError) {
            mRole = Role::Later;
            return mRole;
        }
        if (error)
            *error = tr("the lock file %1 cannot be made").arg(QDir::toNativeSeparators(mLockPath));
        mRole = Role::Alone;
        return mRole;
    }
    // mLock stays held as a member: letting it go would allow a second process to become First.
    mRole = Role::First;
    return mRole;
}

bool SingleInstance::listen(QString* error)
{
    // This refusal leaves the error text untouched.
    if (mRole != Role::First)
        return false;
    // A socket left behind by a crashed instance would refuse the new server;
    // holding the lock, this process may remove it.
    QLocalServer::removeServer(mSocketPath);
    mServer = std::make_unique<QLocalServer>();
    mServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(mServer.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    if (mServer->listen(mSocketPath))
        return true;
    if (error)
        *error = tr("the socket %1 cannot be opened: %2")
                     .arg(QDir::toNativeSeparators(mSocketPath), mServer->errorString());
    return false;
}

bool SingleInstance::isListening() const
{
    return mServer && mServer->isListening();
}

bool SingleInstance::sendMessage(const QString& message, int timeoutMs, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QByteArray payload = message.toUtf8();
    if (payload.size() > kMaxMessageBytes)
        return fail(tr("the file list is too long"));

    // One clock covers all the steps: if connecting takes 1200 of 3000 ms, writing and the receipt
    // share the remaining 1800.
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    // The running instance opens its socket a moment after it took the lock:
    // a start in that moment asks again until the time is up.
    for (;;) {
        socket.connectToServer(mSocketPath);
        if (socket.waitForConnected(remaining(clock, timeoutMs)))
            break;
        const bool notYetThere = socket.error() == QLocalSocket::ServerNotFoundError
            || socket.error() == QLocalSocket::ConnectionRefusedError;
        if (!notYetThere || remaining(clock, timeoutMs) == 0)
            return fail(socket.errorString());
        socket.abort();
        // The pause never runs past the limit: with 20 ms left it lasts 20, not 50.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, remaining(clock, timeoutMs))));
    }
    // Our socket folder is private, but a file list goes to no other user.
    if (!sameUser(socket.socketDescriptor()))
        return fail(tr("the running instance belongs to another user"));

    // The length goes first as four big-endian bytes, so "/a;/b" is sent as 00 00 00 05 and its
    // five bytes. The payload is appended directly because streaming a QByteArray would add a
    // length of its own.
    QByteArray packet;
    QDataStream out(&packet, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out << static_cast<quint32>(payload.size());
    packet.append(payload);
    socket.write(packet);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remaining(clock, timeoutMs)))
            return fail(socket.errorString());
    }
    QByteArray receipt;
    while (receipt.size() < kReceiptBytes) {
        // The receipt may come in parts or be here already, so the wait is only for when nothing
        // is left to read.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remaining(clock, timeoutMs)))
            return fail(tr("the running instance did not answer"));
        receipt.append(socket.read(kReceiptBytes - receipt.size()));
    }
    if (receipt != QByteArray(kReceipt))
        return fail(tr("the running instance gave an unexpected answer"));
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::acceptConnection()
{
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = mServer->nextPendingConnection()) {
        if (!sameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // With the socket as context, the timer lapses when the socket is deleted first.
        QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
        // Data that came before readyRead() was connected would not be announced again.
        readMessage(socket);
    }
}

void SingleInstance::readMessage(QLocalSocket* socket)
{
    // Runs for each arrival, and bytes after a finished message are ignored.
    if (socket->property("done").toBool() || socket->bytesAvailable() < kHeaderBytes)
        return;
    quint32 length = 0;
    {
        // The header is only peeked at, so it is still there on the next call: for a length of 300
        // nothing is taken until 304 bytes have come.
        const QByteArray header = socket->peek(kHeaderBytes);
        QDataStream peekStream(header);
        peekStream >> length;
    }
    if (length > static_cast<quint32>(kMaxMessageBytes)) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < kHeaderBytes + static_cast<qint64>(length))
        return;
    socket->read(kHeaderBytes);
    const QByteArray payload = socket->read(length);
    // Marked and answered before delivery, so the sender does not wait for the slots, and a call
    // that arrives while they run returns at once.
    socket->setProperty("done", true);
    socket->write(kReceipt, kReceiptBytes);
    socket->flush();
    socket->disconnectFromServer();
    deliver(QString::fromUtf8(payload));
}

void SingleInstance::deliver(const QString& message)
{
    if (mActivationWindow) {
        QWidget* window = mActivationWindow;
        // Clears only the minimized bit, so a maximized window comes back maximized.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
    }
    if (!mDelivering) {
        mPending.append(message);
        return;
    }
    emit messageReceived(message);
}

void SingleInstance::startDelivering()
{
    // Set before the held messages go out, so one that arrives during a slot is sent directly and
    // not left in mPending.
    mDelivering = true;
    const QStringList pending = mPending;
    mPending.clear();
    for (const QString& message : pending)
        emit messageReceived(message);
}

QString SingleInstance::handOverText(const QStringList& arguments, const QString& startFolder, QStringList* refused)
{
    QStringList names;
    for (const QString& argument : arguments) {
        // The receiver may run in another folder, so "a.png" started from "/data" becomes
        // "/data/a.png". Empty arguments are kept here and skipped by existingFiles().
        if (argument.isEmpty() || QDir::isAbsolutePath(argument)) {
            names.append(argument);
        } else if (!startFolder.isEmpty()) {
            // Joined, not cleaned: ".." after a link is the kernel's to walk.
            names.append(startFolder + QLatin1Char('/') + argument);
        } else if (refused) {
            refused->append(argument);
        }
    }
    return names.join(QLatin1Char(';'));
}

QStringList SingleInstance::existingFiles(const QString& message)
{
    QStringList files;
    for (const QString& name : message.split(QLatin1Char(';'), Qt::KeepEmptyParts)) {
        if (name.isEmpty())
            continue;
        const QFileInfo info(name);
        // From "/d/a.png;;b.png" only "/d/a.png" can remain, and only if it is an existing file:
        // the empty name and the relative one are dropped.
        if (info.isAbsolute() && info.exists() && info.isFile())
            files.append(info.absoluteFilePath());
    }
    return files;
}
