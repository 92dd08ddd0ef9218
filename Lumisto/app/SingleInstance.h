// One running Lumisto per user. The first instance holds a lock file and
// listens on a local socket in the user's runtime folder; a later start finds
// the lock taken and hands its file names to the first instance over that
// socket. Only a peer of the same user is heard, in either direction.
#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QLocalServer;
class QLocalSocket;

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Role {
        // This process holds the lock and takes messages.
        First,
        // Another process holds the lock: hand the files over to it.
        Later,
        // Neither: the lock could not be taken or made; this process runs on its own.
        Alone
    };
    // A message longer than this is refused unread.
    static constexpr int kMaxMessageBytes = 1 << 20;

    // The id names the lock and the socket; the user's runtime folder holds both.
    explicit SingleInstance(const QString& id, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock; needs no application object, so a later start can hand
    // its files over without touching the window system. The error text says
    // why when the role is Alone.
    Role start(QString* error = nullptr);
    Role role() const { return mRole; }
    // As the first instance, starts taking messages (the event loop delivers
    // them). False, with the reason, when the socket cannot be opened.
    bool listen(QString* error = nullptr);
    bool isListening() const;

    // Sends the message to the first instance and waits for its receipt. False,
    // with the reason, when it could not be delivered in time.
    bool sendMessage(const QString& message, int timeoutMs, QString* error = nullptr);

    // Brought to the front on every message.
    void setActivationWindow(QWidget* window) { mActivationWindow = window; }
    // Messages that arrive before this are kept and announced now, in order,
    // so that a start-up in progress loses none.
    void startDelivering();

    QString socketPath() const { return mSocketPath; }
    QString lockPath() const { return mLockPath; }

    // The joined argument list of a start: absolute names, relative ones
    // joined to the folder the program was started in, so that the first
    // instance, in another folder, finds the same files. Without a start
    // folder (it was gone at the start), a relative name is refused (put in
    // refused) and never joined to another folder.
    static QString handOverText(const QStringList& arguments, const QString& startFolder, QStringList* refused);
    // The parts of a received text that name existing regular files, in order.
    static QStringList existingFiles(const QString& message);

signals:
    void messageReceived(const QString& message);

private slots:
    void acceptConnection();

private:
    void readMessage(QLocalSocket* socket);
    void deliver(const QString& message);

    QString mSocketPath;
    QString mLockPath;
    std::unique_ptr<QLockFile> mLock;
    std::unique_ptr<QLocalServer> mServer;
    Role mRole = Role::Alone;
    bool mDelivering = false;
    QStringList mPending;
    QPointer<QWidget> mActivationWindow;
};

// The user id of the process at the other end of a connected local socket;
// -1 when the system does not tell.
long long localPeerUserId(qintptr socketDescriptor);
