#include "settings/Settings.h"

#include "settings/DataFolders.h"
#include "settings/SaveFileChecks.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <limits>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const char kSettingsOrganizationName[] = "Varnel";
const char kSettingsApplicationName[] = "Lumisto";

namespace {

QVariant readValue(const QSettings& store, const QString& group, const QString& key)
{
    // value() is const, but groups are state of the object; a copy of the key
    // path does the same without entering and leaving the group.
    return store.value(group + QLatin1Char('/') + key, QVariant());
}

void writeValue(QSettings& store, const QString& group, const QString& key, const QVariant& value)
{
    store.beginGroup(group);
    store.setValue(key, value);
    store.endGroup();
}

std::mutex gReporterMutex;
Settings::WriteFailureReporter gReporter;
std::atomic<bool> gReported{false};

void reportWriteFailure(const QString& file)
{
    const QString message =
        QCoreApplication::translate("Settings", "The settings could not be saved to '%1'. "
                                                "The settings file was left as it was.")
            .arg(file);
    // Every failure is logged; the user hears of the first one only, since
    // every later settings object would fail the same way.
    qWarning("%s", qPrintable(message));
    if (gReported.exchange(true))
        return;
    Settings::WriteFailureReporter reporter;
    {
        std::lock_guard<std::mutex> lock(gReporterMutex);
        reporter = gReporter;
    }
    if (reporter)
        reporter(message);
}

bool sameValue(const QVariant& stored, const QVariant& written)
{
    if (stored == written)
        return true;
    // An empty list is written as no value.
    if (!written.isValid())
        return !stored.isValid() || stored.toStringList().isEmpty();
    // An integer or a flag set in this run reads back as its text.
    return stored.isValid() && written.isValid() && written.userType() == QMetaType::QString
        && stored.toString() == written.toString();
}

// Whether the file at `alias` (another name of the store's file, new to this
// process, so that the toolkit's cache of parsed files cannot answer for it)
// holds exactly the store's keys and values.
bool fileHoldsStore(QSettings& store, const QString& alias)
{
    const bool fallbacks = store.fallbacksEnabled();
    store.setFallbacksEnabled(false);
    const QStringList keys = store.allKeys();
    QSettings written(alias, QSettings::IniFormat);
    bool same = written.status() == QSettings::NoError && written.allKeys().size() == keys.size();
    for (int i = 0; same && i < keys.size(); ++i)
        same = sameValue(store.value(keys[i]), written.value(keys[i]));
    store.setFallbacksEnabled(fallbacks);
    return same;
}

std::atomic<quint64> gFileWrites{0};

// A store the event loop leaves alone. The toolkit writes a changed settings
// object from the event loop of its thread; that write would bypass the checks
// below and, within a transaction, reach the disk before the command ends.
// The store is written when its settings object or transaction ends.
class Store : public QSettings
{
public:
    using QSettings::QSettings;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            return true;
        return QSettings::event(event);
    }
};

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
        && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The turn of one process at writing the settings files of one folder: a lock
// on the folder itself. The kernel lets it go when the process ends, however it
// ends, and taking it writes nothing to the disk.
class FolderTurn
{
public:
    enum Result { Taken, Busy, NoFolder, NoLocks };

    FolderTurn() = default;
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;
    ~FolderTurn()
    {
        if (mFd >= 0)
            ::close(mFd); // lets the lock go
    }

    Result take(const QString& folder, int timeoutMilliseconds)
    {
        mFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (mFd < 0)
            return errno == ENOENT || errno == ENOTDIR ? NoFolder : NoLocks;
        QElapsedTimer waited;
        waited.start();
        int pause = 1;
        for (;;) {
            if (::flock(mFd, LOCK_EX | LOCK_NB) == 0)
                return Taken;
            if (errno == EINTR)
                continue;
            // Some network file systems lock no folders.
            if (errno != EWOULDBLOCK)
                return NoLocks;
            if (waited.elapsed() >= timeoutMilliseconds)
                return Busy;
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            pause = std::min(pause * 2, 100);
        }
    }

private:
    int mFd = -1;
};

// A second name of the settings file that lives only while its flush runs;
// it goes on every way out of the flush. The process number ends the name, so
// that a later flush can tell the names a killed process left.
class SecondName
{
public:
    SecondName(const QByteArray& file, const char* kind)
        : mName(file + kind + QByteArray::number(qint64(::getpid())))
    {
        ::unlink(mName.constData());
    }
    // A name never used before in this process: the toolkit keeps the parsed
    // content of every settings file it read by name, and trusts it again
    // while the file's size and time stamp (to the millisecond) look the same.
    // Two writes of one size within a millisecond look the same, so a reused
    // name would be answered from the first write's content.
    SecondName(const QByteArray& file, const char* kind, quint64 serial)
        : mName(file + kind + QByteArray::number(serial) + '.' + QByteArray::number(qint64(::getpid())))
    {
        ::unlink(mName.constData());
    }
    ~SecondName() { ::unlink(mName.constData()); }
    SecondName(const SecondName&) = delete;
    SecondName& operator=(const SecondName&) = delete;
    const char* name() const { return mName.constData(); }

private:
    QByteArray mName;
};

const char kKeptInfix[] = ".keep.";
const char kCheckInfix[] = ".check.";

// Second names that an earlier flush could not take away (the process was
// killed in the middle). The caller holds the folder's turn, so no flush of a
// live process is using them; the names of processes that still run are left
// all the same, in case one of them writes without the turn.
void removeStaleSecondNames(const QString& file)
{
    const QFileInfo info(file);
    const QString base = info.fileName();
    QDir folder(info.absolutePath());
    const QStringList names = folder.entryList(
        {base + QLatin1String(kKeptInfix) + QLatin1Char('*'), base + QLatin1String(kCheckInfix) + QLatin1Char('*')},
        QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        bool number = false;
        const qint64 pid = name.midRef(dot + 1).toLongLong(&number);
        if (!number || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
            continue;
        if (pid == ::getpid() || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            ::unlink(QFile::encodeName(folder.filePath(name)).constData());
    }
}

// Writes a store as the toolkit alone would, for when the file's turn cannot be had.
void syncUnguarded(QSettings& store, const QString& file)
{
    const QByteArray native = QFile::encodeName(file);
    struct stat before;
    const bool existed = ::stat(native.constData(), &before) == 0;
    store.sync();
    struct stat after;
    const bool exists = ::stat(native.constData(), &after) == 0;
    const bool failed = store.status() != QSettings::NoError;
    if (failed || exists != existed || (exists && !sameFile(before, after)))
        ++gFileWrites;
    if (failed)
        reportWriteFailure(file);
}

// Writes one store. The folder is made first so that it gets the data folder
// permissions, and the file is narrowed afterwards: the toolkit creates both
// with the process umask alone.
//
// The toolkit writes through a temporary file, but drops an error of the last
// buffered write (a full disk, a file-size limit) and renames a short file over
// the old one. So the old file is kept under a second name (a hard link costs
// no space), the new one is read back, and unless it holds every key and value
// the old one is put back and the failure reported.
void flush(QSettings& store, const QString& refusedFile)
{
    if (!refusedFile.isEmpty()) {
        // A stand-in for a file that may not be written: its own file takes
        // the changes, so that nothing is left to write later, and the
        // user hears that the settings file was left as it was.
        store.sync();
        ++gFileWrites;
        reportWriteFailure(refusedFile);
        return;
    }
    // The second names are per process; one flush at a time within it.
    static std::mutex flushMutex;
    std::lock_guard<std::mutex> lock(flushMutex);
    const QString file = store.fileName();
    const QString folder = QFileInfo(file).absolutePath();
    createDataFolder(folder);
    // Another instance of the program may write the same file (a second start
    // hands over to the first one). Its write between our write and our check
    // would read as a damaged file, and putting our old file back would then
    // lose both writes; so the instances take turns for the whole flush. Where
    // the folder cannot be locked, a lock file serves; where no turn can be had
    // at all, the file is written as the toolkit alone would.
    FolderTurn turn;
    QLockFile turnFile(file + QStringLiteral(".flush.lock"));
    switch (turn.take(folder, 10000)) {
    case FolderTurn::Taken:
        break;
    case FolderTurn::NoFolder:
        // Nothing can be written where there is no folder; waiting would not help.
        ++gFileWrites;
        reportWriteFailure(file);
        return;
    case FolderTurn::Busy:
        syncUnguarded(store, file);
        return;
    case FolderTurn::NoLocks:
        turnFile.setStaleLockTime(30000);
        if (!turnFile.tryLock(10000)) {
            syncUnguarded(store, file);
            return;
        }
        break;
    }
    removeStaleSecondNames(file);

    const QByteArray native = QFile::encodeName(file);
    const SecondName kept(native, kKeptInfix);
    struct stat before;
    const bool existed = ::stat(native.constData(), &before) == 0;
    const bool hadFile = existed && ::link(native.constData(), kept.name()) == 0;

    store.sync();
    struct stat after;
    const bool exists = ::stat(native.constData(), &after) == 0;
    // A store without changes leaves its file alone: nothing to check then.
    const bool replaced = exists && (!existed || !sameFile(before, after));
    // The status answers for the files the store only reads through as well (the
    // machine-wide one behind the user's, which cannot be written when the data
    // root cannot), so a replaced file is judged by what it holds.
    bool written = replaced || store.status() == QSettings::NoError;
    if (replaced || !written)
        ++gFileWrites;
    if (replaced) {
        static quint64 checks = 0; // under the flush mutex
        const SecondName alias(native, kCheckInfix, ++checks);
        written = ::link(native.constData(), alias.name()) == 0
            && fileHoldsStore(store, QFile::decodeName(QByteArray(alias.name())));
    }
    if (written) {
        if (QFileInfo::exists(file))
            restrictDataPermissions(file);
        return;
    }
    // Put the old file back; a file that did not exist before goes again.
    // Where the old one could not be kept (no hard links), the new one stays.
    // (When the write never replaced the file, both names are the same file
    // and the rename does nothing; the second name goes on the way out.)
    if (hadFile)
        ::rename(kept.name(), native.constData());
    else if (!existed)
        ::unlink(native.constData());
    reportWriteFailure(file);
}

} // namespace

// The two stores of one or more settings objects. Within a transaction the
// objects of its thread share one pair, written when the transaction ends.
struct Settings::Stores
{
    QString organization;
    QString application;
    // Where the stand-ins of refused files live; it outlives the stores.
    std::unique_ptr<QTemporaryDir> standIns;
    std::unique_ptr<QSettings> system;
    std::unique_ptr<QSettings> user;
    // The file a store stands in for, when that file may not be written.
    QString systemRefused;
    QString userRefused;
    bool systemChanged = false;
    bool userChanged = false;
    bool deferred = false; // held by an open transaction

    // The toolkit's settings writer follows a link at the file's name by
    // itself, and writes what a settings object holds when the object goes,
    // whatever came before. So a store whose file is a link that another user
    // put in a shared folder (which the kernel would not follow for a plain
    // write) is replaced at once by one on a private file of its own: nothing
    // goes through the link, and every write of it is reported as failed.
    void guard(std::unique_ptr<QSettings>& store, QString& refusedFile, const char* name)
    {
        const QString file = store->fileName();
        if (!saveDestination(file, nullptr).isEmpty())
            return;
        if (!standIns)
            standIns = std::make_unique<QTemporaryDir>();
        refusedFile = file;
        store = std::make_unique<Store>(QDir(standIns->path()).filePath(QLatin1String(name)), QSettings::IniFormat);
    }

    void write()
    {
        if (systemChanged) {
            systemChanged = false;
            flush(*system, systemRefused);
        }
        if (userChanged) {
            userChanged = false;
            flush(*user, userRefused);
        }
    }
};

namespace {

// The open transactions of one thread: a toolkit settings object serves one
// thread only, so each thread groups its own writes.
struct ThreadTransaction
{
    int depth = 0;
    std::shared_ptr<Settings::Stores> stores;
};

thread_local ThreadTransaction tTransaction;

} // namespace

void Settings::setWriteFailureReporter(WriteFailureReporter reporter)
{
    std::lock_guard<std::mutex> lock(gReporterMutex);
    gReporter = std::move(reporter);
    gReported = false;
}

quint64 Settings::fileWriteCount()
{
    return gFileWrites.load();
}

void Settings::beginTransaction()
{
    ++tTransaction.depth;
}

void Settings::endTransaction()
{
    if (tTransaction.depth <= 0 || --tTransaction.depth > 0)
        return;
    const std::shared_ptr<Stores> stores = std::move(tTransaction.stores);
    tTransaction.stores.reset();
    if (stores) {
        // Objects still alive write their later changes themselves.
        stores->deferred = false;
        stores->write();
    }
}

Settings::Settings(const QString& organization, const QString& application)
{
    const std::shared_ptr<Stores>& shared = tTransaction.stores;
    if (shared && shared->organization == organization && shared->application == application) {
        mStores = shared;
        return;
    }
    mStores = std::make_shared<Stores>();
    mStores->organization = organization;
    mStores->application = application;
    // The machine-wide store lives in the data root (the platform's system scope
    // is not writable); the user store follows the user's configuration folder.
    // Both are looked up afresh so that each object sees the current environment.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, commonAppDataDir());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    mStores->system = std::make_unique<Store>(QSettings::IniFormat, QSettings::SystemScope, organization, application);
    mStores->user = std::make_unique<Store>(QSettings::IniFormat, QSettings::UserScope, organization, application);
    mStores->guard(mStores->system, mStores->systemRefused, "system.ini");
    mStores->guard(mStores->user, mStores->userRefused, "user.ini");
    if (tTransaction.depth > 0 && !shared) {
        mStores->deferred = true;
        tTransaction.stores = mStores;
    }
}

Settings::~Settings()
{
    if (!mStores->deferred)
        mStores->write();
}

QSettings& Settings::systemStore()
{
    mStores->systemChanged = true;
    return *mStores->system;
}

QSettings& Settings::userStore()
{
    mStores->userChanged = true;
    return *mStores->user;
}

QVariant Settings::systemValue(const QString& group, const QString& key) const
{
    return readValue(*mStores->system, group, key);
}

void Settings::setSystemValue(const QString& group, const QString& key, const QVariant& value)
{
    writeValue(systemStore(), group, key, value);
}

bool Settings::containsSystemValue(const QString& group, const QString& key) const
{
    return systemValue(group, key).isValid();
}

QVariant Settings::userValue(const QString& group, const QString& key) const
{
    return readValue(*mStores->user, group, key);
}

void Settings::setUserValue(const QString& group, const QString& key, const QVariant& value)
{
    writeValue(userStore(), group, key, value);
}

bool Settings::containsUserValue(const QString& group, const QString& key) const
{
    return userValue(group, key).isValid();
}
