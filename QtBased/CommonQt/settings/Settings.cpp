#include "settings/Settings.h"

#include "settings/DataFolders.h"
#include "settings/SettingsCopies.h"
#include "settings/SettingsTestHooks.h"
#include "settings/SettingsText.h"
#include "settings/SettingsTurn.h"
#include "settings/StoredSettings.h"
#include "saving/FileLock.h"
#include "saving/MemoryFile.h"
#include "saving/SafeSave.h"
#include "saving/SaveTexts.h"
#include "saving/WriteInPlace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include <fcntl.h>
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

std::mutex gReporterMutex;
Settings::WriteFailureReporter gReporter;
// The files whose last write failed; the user heard of each. Each file has a
// spell of its own, which ends when that file is written again: its next
// failure is news then. A file that can never be written (a machine-wide one
// in a read-only data root) keeps only its own spell open.
std::mutex gFailingMutex;
std::set<QString> gFailing;

void tellUser(const QString& message)
{
    Settings::WriteFailureReporter reporter;
    {
        std::lock_guard<std::mutex> lock(gReporterMutex);
        reporter = gReporter;
    }
    if (reporter)
        reporter(message);
}

// Whether the user already heard of a file's trouble, in other words.
enum class Told { Not, Already };

void reportWriteFailure(const QString& file, const QString& cause, Told told)
{
    const QString message =
        withCause(QCoreApplication::translate("Settings", "The settings could not be saved to '%1'. "
                                                          "The settings file was left as it was.")
                      .arg(file),
                  cause);
    // Every failure is logged; the user hears of the first one of a file's
    // spell only, since every later settings object would fail the same way.
    qWarning("%s", qPrintable(message));
    {
        std::lock_guard<std::mutex> lock(gFailingMutex);
        if (!gFailing.insert(file).second || told == Told::Already)
            return;
    }
    tellUser(message);
}

void reportWriteDone(const QString& file)
{
    std::lock_guard<std::mutex> lock(gFailingMutex);
    gFailing.erase(file);
}

// A failure the caller tells itself: logged, and it opens the file's spell,
// so that the next store that fails the same way stays quiet.
void noteClaimedFailure(const QString& file, const QString& cause)
{
    qWarning("%s", qPrintable(withCause(QStringLiteral("The settings could not be saved to '%1'.").arg(file), cause)));
    std::lock_guard<std::mutex> lock(gFailingMutex);
    gFailing.insert(file);
}

// The user's changes that could not be written, file by file and key by key
// (group/key): they stay in effect for the rest of the run, read in place of
// what the file holds.
std::mutex gUnsavedMutex;
std::map<QString, std::map<QString, QVariant>> gUnsaved;

bool unsavedValue(const QString& file, const QString& path, QVariant* value)
{
    std::lock_guard<std::mutex> lock(gUnsavedMutex);
    const auto inFile = gUnsaved.find(file);
    if (inFile == gUnsaved.end())
        return false;
    const auto found = inFile->second.find(path);
    if (found == inFile->second.end())
        return false;
    *value = found->second;
    return true;
}

// After a write of a file: what reached it is no longer unsaved; what did not
// is kept where the user's own change asks for it (keep), and otherwise takes
// the place of an older unsaved value of the same key, which it replaces as
// the newer choice.
void updateUnsaved(const QString& file, const std::map<QString, QVariant>& values, bool written, bool keep)
{
    std::lock_guard<std::mutex> lock(gUnsavedMutex);
    auto inFile = gUnsaved.find(file);
    if (written || !keep) {
        if (inFile == gUnsaved.end())
            return;
        for (const auto& value : values) {
            const auto found = inFile->second.find(value.first);
            if (found == inFile->second.end())
                continue;
            if (written)
                inFile->second.erase(found);
            else
                found->second = value.second;
        }
        if (inFile->second.empty())
            gUnsaved.erase(inFile);
        return;
    }
    for (const auto& value : values)
        gUnsaved[file][value.first] = value.second;
}

// A key set back to what its file holds: nothing is written, and the
// unsaved value it replaces no longer holds.
void dropUnsaved(const QString& file, const QString& path)
{
    std::lock_guard<std::mutex> lock(gUnsavedMutex);
    const auto inFile = gUnsaved.find(file);
    if (inFile == gUnsaved.end())
        return;
    inFile->second.erase(path);
    if (inFile->second.empty())
        gUnsaved.erase(inFile);
}

// Changes held back because another program held their file's turn when
// they were to be written (a start waits for nobody), by file: plain values,
// read in place of the file's, and defaults, read where the store holds none
// and written only where the file lacks them. The next write of the file
// carries them, and Settings::writeHeldChanges() writes them.
struct HeldChanges
{
    QString organization;
    QString application;
    std::map<QString, QVariant> values;
    std::map<QString, QVariant> defaults;
    // The keys of values the user changed (not the start's): told when they
    // could not be written by the time the program ends.
    std::set<QString> own;
    // Why the last write of them failed, as the user hears it at the end.
    QString cause;
};
std::mutex gHeldMutex;
std::map<QString, HeldChanges> gHeld;

bool heldValue(const QString& file, const QString& path, bool defaults, QVariant* value)
{
    std::lock_guard<std::mutex> lock(gHeldMutex);
    const auto inFile = gHeld.find(file);
    if (inFile == gHeld.end())
        return false;
    const std::map<QString, QVariant>& held = defaults ? inFile->second.defaults : inFile->second.values;
    const auto found = held.find(path);
    if (found == held.end())
        return false;
    *value = found->second;
    return true;
}

// Takes the changes held for a file, to be carried by a write of it.
HeldChanges takeHeld(const QString& file)
{
    std::lock_guard<std::mutex> lock(gHeldMutex);
    const auto inFile = gHeld.find(file);
    if (inFile == gHeld.end())
        return HeldChanges();
    HeldChanges held = std::move(inFile->second);
    gHeld.erase(inFile);
    return held;
}

std::mutex gWakeMutex;
std::function<void()> gWake;

void wakeRetry();

// Holds changes back for a file, under changes held already for it; own:
// the keys among values that the user changed; cause: why they were not
// written this time.
void hold(const QString& file, const QString& organization, const QString& application,
          const std::map<QString, QVariant>& values, const std::map<QString, QVariant>& defaults,
          const std::set<QString>& own, const QString& cause)
{
    {
        std::lock_guard<std::mutex> lock(gHeldMutex);
        HeldChanges& held = gHeld[file];
        held.organization = organization;
        held.application = application;
        held.cause = cause;
        for (const auto& value : values) {
            held.values[value.first] = value.second;
            held.defaults.erase(value.first);
            if (own.count(value.first) != 0)
                held.own.insert(value.first);
        }
        // A later default of a key (the program's newer note) stands.
        for (const auto& value : defaults) {
            if (held.values.count(value.first) == 0)
                held.defaults[value.first] = value.second;
        }
    }
    wakeRetry();
}

bool isHeld(const QString& file)
{
    std::lock_guard<std::mutex> lock(gHeldMutex);
    return gHeld.count(file) != 0;
}

// The settings files whose last read did not read them whole.
std::mutex gUnknownMutex;
std::set<QString> gUnknown;

void wakeRetry()
{
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(gWakeMutex);
        wake = gWake;
    }
    if (wake)
        wake();
}

void noteKnown(const QString& file, bool known)
{
    bool newlyUnknown = false;
    {
        std::lock_guard<std::mutex> lock(gUnknownMutex);
        if (known)
            gUnknown.erase(file);
        else
            newlyUnknown = gUnknown.insert(file).second;
    }
    // Looked at again until it reads whole.
    if (newlyUnknown)
        wakeRetry();
}

// Whether a file's content (entries read under the turn) holds a value of
// the key for a default: a key stored as no value holds none, but for an
// empty list, which is stored so.
bool fileHoldsValue(const StoredEntries& real, const QString& path, const QVariant& value)
{
    const auto found = real.find(normalizedSettingsKey(path));
    if (found == real.end())
        return false;
    for (const StoredText& text : found->second) {
        if (text.raw.trimmed() != "@Invalid()")
            return true;
    }
    return (value.userType() == QMetaType::QStringList || value.userType() == QMetaType::QVariantList)
        && value.toList().isEmpty();
}

std::mutex gOversizedMutex;
std::set<QString> gOversized;

// A settings file beyond the bound is named to the user once a run.
void reportOversized(const QString& file)
{
    {
        std::lock_guard<std::mutex> lock(gOversizedMutex);
        if (!gOversized.insert(file).second)
            return;
    }
    const QString message =
        QCoreApplication::translate("Settings", "The settings file '%1' is larger than any settings file of the "
                                                "program (over %2 MB), so its settings were not read. "
                                                "The file was left as it was.")
            .arg(file)
            .arg(kMaxSettingsFileBytes / (1024 * 1024));
    qWarning("%s", qPrintable(message));
    tellUser(message);
}

bool wasReportedOversized(const QString& file)
{
    std::lock_guard<std::mutex> lock(gOversizedMutex);
    return gOversized.count(file) != 0;
}

QString oversizedCause()
{
    return QCoreApplication::translate("Settings", "The file is larger than any settings file of the program.");
}

QString tornCause()
{
    return QCoreApplication::translate("Settings", "The file holds zero bytes where its text should be (a save of it "
                                                   "was cut off), so it was not read, and nothing was written over "
                                                   "it.");
}

// What held a write back: nothing, another process's turn to write the
// settings, or another program's save holding the file's lock.
enum class Busy { No, Turn, Lock };

// Why a change held back for another process is still not written when
// the program ends.
QString heldBackCause(Busy busy)
{
    return busy == Busy::Lock
        ? QCoreApplication::translate("Settings", "Another program was saving the file, holding its lock, until "
                                                  "this program ended.")
        : QCoreApplication::translate("Settings", "Another instance of the program held its turn to write the "
                                                  "settings until this program ended.");
}

QString stoppingLineCause(int line)
{
    return QCoreApplication::translate("Settings", "Line %1 of the file is no setting (a note put in by hand, or a line "
                                                   "without '='). Its settings are read, but a write would drop the "
                                                   "line, so nothing is written to the file while it stands.")
        .arg(line);
}

// The files whose writes a line that is no setting stops: the line, and
// whether that was told.
std::mutex gStoppedMutex;
std::map<QString, std::pair<int, bool>> gStopped;

// A write of the file met the line (0: none stands, as read under the turn).
void noteStop(const QString& file, int line)
{
    std::lock_guard<std::mutex> lock(gStoppedMutex);
    if (line == 0) {
        gStopped.erase(file);
        return;
    }
    auto found = gStopped.find(file);
    if (found == gStopped.end() || found->second.first != line)
        gStopped[file] = {line, false};
}

enum class StopNews { None, News, Told };

// Whether a line stops the file's writes, and whether that is news (it is
// told now: the caller tells it).
StopNews takeStop(const QString& file)
{
    std::lock_guard<std::mutex> lock(gStoppedMutex);
    const auto found = gStopped.find(file);
    if (found == gStopped.end())
        return StopNews::None;
    if (found->second.second)
        return StopNews::Told;
    found->second.second = true;
    return StopNews::News;
}

QString copyLostCause(const QString& folder)
{
    return QCoreApplication::translate("Settings", "The working copy of the settings in '%1' was changed by another "
                                                   "program while it was written.")
        .arg(folder);
}

// Why the toolkit's write of a copy failed or ended short, where the cause is
// one the toolkit does not tell: no room left where the copies lie, or the
// process's file-size limit, which the copy reached (ended short) or, where the
// toolkit saw its write fail, may have reached. Empty when it is neither.
QString copyWriteCause(const QString& copy, WriteEnd end)
{
    const UniqueFd fd(::open(QFile::encodeName(copy).constData(), O_PATH | O_CLOEXEC));
    return noRoomOrSizeLimitCause(fd.get(), end);
}

bool isNaN(const QVariant& value)
{
    const int type = value.userType();
    return (type == QMetaType::Float && std::isnan(value.toFloat()))
        || (type == QMetaType::Double && std::isnan(value.toDouble()));
}

// Whether two values are one, a NaN counting as itself (it never equals
// itself, and the lane profile's last view may be one).
bool sameVariant(const QVariant& a, const QVariant& b)
{
    if (a == b)
        return true;
    if (isNaN(a) || isNaN(b))
        return isNaN(a) && isNaN(b) && a.userType() == b.userType();
    if (a.userType() == QMetaType::QVariantList && b.userType() == QMetaType::QVariantList) {
        const QVariantList first = a.toList();
        const QVariantList second = b.toList();
        if (first.size() != second.size())
            return false;
        for (int i = 0; i < first.size(); ++i) {
            if (!sameVariant(first[i], second[i]))
                return false;
        }
        return true;
    }
    return false;
}

// Whether a value the store holds (present: under its key, even as no value)
// is the one about to be written.
bool sameValue(bool present, const QVariant& stored, const QVariant& written)
{
    if (sameVariant(stored, written))
        return true;
    // An empty list is stored as no value, and read back as none.
    const bool emptyList = (written.userType() == QMetaType::QStringList || written.userType() == QMetaType::QVariantList)
        && written.toList().isEmpty();
    if (!stored.isValid())
        return !written.isValid() || (present && emptyList);
    if (!written.isValid())
        return stored.toStringList().isEmpty();
    // A number or a flag reads back as its text.
    return stored.userType() == QMetaType::QString && written.canConvert<QString>()
        && written.userType() != QMetaType::QStringList && written.userType() != QMetaType::QVariantList
        && stored.toString() == written.toString();
}

// A stored text the copy holds otherwise than the real file did, though no
// store of this process changed it.
struct Respelled
{
    QByteArray before; // as the real file held it
    QByteArray after;  // as the copy holds it
};

// Whether the toolkit reads each respelled text as the value the real file
// held: it writes a value in its own spelling (a hand-written "@String(x)",
// blanks in a "@Rect(...)"). The texts are read together, as one file in
// memory; false when it cannot be read.
bool keptAsValues(const std::vector<Respelled>& respelled)
{
    QByteArray file("[v]\n");
    for (size_t i = 0; i < respelled.size(); ++i) {
        const QByteArray n = QByteArray::number(qulonglong(i));
        file += 'a' + n + '=' + respelled[i].before + "\nb" + n + '=' + respelled[i].after + '\n';
    }
    bool same = true;
    const bool read = readSettingsText(file, SettingsCopies::instance().freshStamp(), [&](const QSettings& parsed) {
        for (size_t i = 0; same && i < respelled.size(); ++i) {
            const QString n = QString::number(qulonglong(i));
            same = sameVariant(parsed.value(QStringLiteral("v/a") + n), parsed.value(QStringLiteral("v/b") + n));
        }
    });
    return read && same;
}

// Whether a copy the toolkit wrote holds what must not be lost: every key
// of the real file as it was read, by the name it had there, with its stored
// text (but for the keys the stores of this process change), and every key
// the store writes (mine). The toolkit ends every line it writes, so a copy
// whose last line is not ended was cut short. written gets what the copy holds.
bool copyHoldsAll(const QByteArray& copy, const StoredEntries& real, const std::set<QString>& changed,
                  const std::set<QString>& mine, StoredEntries* written)
{
    *written = storedEntries(copy);
    if (!copy.isEmpty() && !copy.endsWith('\n'))
        return false;
    std::vector<Respelled> respelled;
    for (const auto& entry : real) {
        const auto found = written->find(entry.first);
        if (found == written->end())
            return false;
        if (changed.count(entry.first) != 0)
            continue;
        const std::vector<StoredText>& before = entry.second;
        const std::vector<StoredText>& after = found->second;
        if (before.size() != after.size())
            return false;
        for (size_t i = 0; i < before.size(); ++i) {
            if (before[i].text == after[i].text)
                continue;
            if (before.size() != 1)
                return false;
            respelled.push_back(Respelled{before[i].raw, after[i].raw});
        }
    }
    for (const QString& key : mine) {
        if (written->find(key) == written->end())
            return false;
    }
    return respelled.empty() || keptAsValues(respelled);
}

std::atomic<quint64> gFileWrites{0};

// The bits a data file may have (the umask narrows them further).
constexpr mode_t kDataFileMode = 0664;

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

// Reads the keys and values of settings file content, in the toolkit's
// format, into the store, over what it holds.
void readInto(QSettings& store, const QByteArray& bytes, const struct timespec& stamp)
{
    readSettingsText(bytes, stamp, [&store](const QSettings& parsed) {
        for (const QString& key : parsed.allKeys())
            store.setValue(key, parsed.value(key));
    });
}

// The file names of a store below its scope root, the store's own file first
// and the organisation's shared one after it, as the toolkit names them.
QStringList scopeFiles(const QString& organization, const QString& application)
{
    const QString org = organization.isEmpty() ? QStringLiteral("Unknown Organization") : organization;
    QStringList names;
    if (!application.isEmpty())
        names.append(org + QLatin1Char('/') + application + QStringLiteral(".ini"));
    names.append(org + QStringLiteral(".ini"));
    return names;
}

// Puts bytes in place at a settings file's name through the save layer, which
// resolves the name once, refuses a link it may not follow with nothing
// written, and puts the content in place at the resolved name itself. A file
// that is replaced keeps its mode; a new one gets the umask's narrowed to a
// data file's, with the owner's read and write, or the next save of the
// settings could not replace it, and the group's where required asks for it.
// placed is the file as it lies in place.
bool saveSettingsFile(const QString& file, const QByteArray& bytes, mode_t required, FileVersion* placed,
                      QString* cause)
{
    SafeSave save(file);
    if (!save.open()) {
        *cause = save.errorString();
        return false;
    }
    // Every writer of a settings file holds its turn while it saves.
    save.writersTakeTurns();
    save.requireNewFileMode(S_IRUSR | S_IWUSR | required);
    save.restrictNewFileMode(kDataFileMode);
    // A save that finds no room takes away what killed saves left and tries
    // once more, from the start.
    bool written = writeAll(save.fd(), bytes);
    // The cause is the first write's, whatever the retry meets.
    const int error = written ? 0 : errno;
    if (!written && save.makeRoom())
        written = ::ftruncate(save.fd(), 0) == 0 && ::lseek(save.fd(), 0, SEEK_SET) == 0 && writeAll(save.fd(), bytes);
    if (!written)
        save.fail(error != 0 ? save.writeFailure(error) : save.shortWriteCause());
    struct stat info;
    if (!written || !save.commit()) {
        *cause = save.errorString();
        return false;
    }
    *placed = save.placedFile(&info) ? FileVersion(info) : FileVersion();
    return true;
}

// Whether another program holds the file's lock as a save that writes into
// it does (exclusively), with or without the settings' turn, where this
// write would be written into the file too (another member's file, or one
// with a second name): it would wait for the lock on the writer's thread,
// so it is held back as for a busy turn. The lock is only looked at, never
// waited for.
bool lockedByAnotherSave(const QString& file)
{
    const SaveName name = resolveSaveName(file);
    if (name.outcome != SaveName::Outcome::Resolved)
        return false;
    const UniqueFd fd = openForLock(name.folder.get(), name.entry);
    struct stat info;
    // A file of the user's own with one name is renamed over, which no lock
    // of the file stalls: anyone who may read it may lock it.
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || (info.st_uid == ::geteuid() && info.st_nlink <= 1))
        return false;
    return lockFile(fd.get(), LOCK_SH | LOCK_NB) == EWOULDBLOCK;
}

enum class Placing { Placed, CopyChanged, Failed };

// Checks what the toolkit wrote to a store's copy and puts it in place at the
// real name. The toolkit drops an error of its last buffered write (a full
// disk, a file-size limit) and renames a short file over the old one, and it
// writes only what it still holds where the copy went meanwhile; the copy is
// therefore read back as it lies and must hold what the real file held when
// the copy was made (real) and every key the store changed. written gets
// what the copy holds.
Placing putInPlace(const QString& copy, const QString& file, mode_t required, const StoredEntries& real,
                   const std::map<QString, QVariant>& pending, FileVersion* placed, StoredEntries* written,
                   QString* cause)
{
    SettingsCopies& copies = SettingsCopies::instance();
    std::set<QString> mine;
    for (const auto& value : pending)
        mine.insert(normalizedSettingsKey(value.first));
    const std::set<QString> changed = copies.keysChanging(file);
    QByteArray bytes;
    if (!copies.readCopy(copy, &bytes) || !copyHoldsAll(bytes, real, changed, mine, written))
        return Placing::CopyChanged;
    // A file that began with the UTF-8 mark was read, and its copy written,
    // as UTF-8, but the toolkit wrote no mark: without one the text would be
    // read otherwise next time.
    if (copies.markedAtCheck(file) && !startsWithUtf8Mark(bytes))
        bytes.prepend(kUtf8Mark);
    return saveSettingsFile(file, bytes, required, placed, cause) ? Placing::Placed : Placing::Failed;
}

// What a store is to write: each key it set and its value, and the defaults
// it is to write where the file lacks them.
struct Changes
{
    const std::map<QString, QVariant>& values;
    const std::map<QString, QVariant>& defaults;
};

QString flushStore(QSettings& store, const QString& file, SettingsTurn::Scope scope, const Changes& changes,
                   Busy* busy, bool* done);

// Writes one store's changes to its real file, taking the turn of scope
// where it is free: no write waits for another program. False, with the
// cause, when they were not written; busy tells whether another program
// held the turn or the file.
bool flush(QSettings& store, const QString& file, SettingsTurn::Scope scope, const Changes& changes, Busy* busy,
           QString* cause)
{
    bool done = false;
    *busy = Busy::No;
    *cause = flushStore(store, file, scope, changes, busy, &done);
    if (done)
        return true;
    if (cause->isEmpty())
        *cause = QCoreApplication::translate("Settings", "The settings file could not be written.");
    // The toolkit writes what it still holds to the copy when the store
    // ends; it does so now, and the copy then goes back to what the real
    // file holds, so that changes that never reached the file do not show up
    // later as stored. What it cannot write (its copy's folder went) it keeps
    // in memory and writes into the next store's copy of the file: it is
    // given a folder to write into first.
    SettingsCopies& copies = SettingsCopies::instance();
    std::lock_guard<std::mutex> lock(copies.mutex());
    const bool folder = copies.ensureFolder();
    if (folder)
        copies.makeCopyFolders(store.fileName());
    store.sync();
    copies.forget(file);
    if (folder)
        copies.refresh(file, store.fileName());
    return false;
}

QString flushStore(QSettings& store, const QString& file, SettingsTurn::Scope scope, const Changes& changes,
                   Busy* busy, bool* done)
{
    // One flush at a time within the process.
    static std::mutex flushMutex;
    std::lock_guard<std::mutex> lock(flushMutex);
    ++gFileWrites;
    // The folder is made first so that it gets the data folder permissions.
    createDataFolder(file.left(file.lastIndexOf(QLatin1Char('/'))));
    const SaveName name = resolveSaveName(file);
    if (name.outcome == SaveName::Outcome::Refused)
        return name.refusal;
    if (name.outcome != SaveName::Outcome::Resolved)
        return causeOf(name.error);
    // Another instance of the program may write the same file (a second
    // start hands over to the first one). Its write between our merge and
    // our rename would be lost, so the instances take turns for the whole
    // flush, and a write that cannot have its turn is not made. The turn
    // lies beside the name, in the folder the name is looked up in.
    const int slash = file.lastIndexOf(QLatin1Char('/'));
    const SaveName folderName = resolveSaveName(file.left(slash));
    if (folderName.outcome == SaveName::Outcome::Refused)
        return folderName.refusal;
    const UniqueFd folder(folderName.outcome == SaveName::Outcome::Resolved
                              ? ::openat(folderName.folder.get(), folderName.entry.constData(),
                                         O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                              : -1);
    if (!folder.valid())
        return causeOf(folderName.outcome == SaveName::Outcome::Resolved ? errno : folderName.error);
    SettingsTurn turn;
    const SettingsTurn::Outcome outcome = turn.take(folder.get(), QFile::encodeName(file.mid(slash + 1)), scope, 0);
    if (outcome == SettingsTurn::Outcome::Busy)
        *busy = Busy::Turn;
    if (outcome != SettingsTurn::Outcome::Taken)
        return turn.cause();
    // Machine-wide settings in a folder its group writes to (a lab's data
    // root) are the group's to write, as their turn is: whoever of the group
    // saves them, the next member may save them again, whatever their umasks.
    struct stat folderInfo;
    const mode_t required = scope == SettingsTurn::Scope::Shared && ::fstat(folder.get(), &folderInfo) == 0
            && (folderInfo.st_mode & S_IWGRP)
        ? mode_t(S_IRGRP | S_IWGRP)
        : mode_t(0);

    SettingsCopies& copies = SettingsCopies::instance();
    std::lock_guard<std::mutex> copiesLock(copies.mutex());
    const QString copy = store.fileName();
    // The defaults written are the store's changes for this flush, as its
    // values are (a key the file holds as no value is written anew).
    struct DefaultsWritten
    {
        SettingsCopies& copies;
        const QString& file;
        QStringList keys;
        void add(const QString& key)
        {
            if (keys.contains(key))
                return;
            keys.append(key);
            copies.changing(file, key);
        }
        ~DefaultsWritten() { copies.changed(file, keys); }
    } defaultsWritten{copies, file, {}};
    // The folder of copies and the copy are checked before the toolkit writes
    // anything: a copy that went or changed is made again from the real file,
    // and the toolkit merges the store's changes into what the copy holds
    // then, so that a write of another instance since the copy was made is
    // kept as well. The real name is looked at again too: a link put there
    // since the store was made is not read.
    QString cause;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!copies.ensureFolder())
            return copies.folderFailure();
        const SettingsCopies::Result source = copies.refresh(file, copy);
        if (source == SettingsCopies::Result::NoCopy && copies.fallBackToCache())
            continue;
        if (source != SettingsCopies::Result::Current) {
            switch (source) {
            case SettingsCopies::Result::Refused: cause = resolveSaveName(file).refusal; break;
            case SettingsCopies::Result::TooLarge: cause = oversizedCause(); break;
            case SettingsCopies::Result::Unreadable: cause = causeOf(EACCES); break;
            case SettingsCopies::Result::NoCopy: cause = copyLostCause(copies.folderPath()); break;
            case SettingsCopies::Result::Busy:
                // Held as a busy turn is: the lock's holder will be done.
                *busy = Busy::Lock;
                cause = fileInUse(file);
                break;
            case SettingsCopies::Result::Torn: cause = tornCause(); break;
            default: cause = QCoreApplication::translate("Settings", "The settings file could not be read.");
            }
            break;
        }
        if (lockedByAnotherSave(file)) {
            *busy = Busy::Lock;
            cause = fileInUse(file);
            break;
        }
        copies.makeCopyFolders(copy);
        const StoredEntries real = copies.entriesAtCheck(file);
        // A default is written only where the file, as read now under the
        // turn, holds no value of it: whatever another program wrote stands.
        std::map<QString, QVariant> pending = changes.values;
        for (const auto& value : changes.defaults) {
            if (pending.count(value.first) == 0 && !fileHoldsValue(real, value.first, value.second)) {
                pending.emplace(value.first, value.second);
                store.setValue(value.first, value.second);
                defaultsWritten.add(value.first);
            }
        }
        if (pending.empty()) {
            *done = true;
            return QString();
        }
        // A line that is no setting stands in the file: nothing new is
        // written over it.
        const int stoppingLine = copies.stoppingLineAtCheck(file);
        noteStop(file, stoppingLine);
        if (stoppingLine > 0) {
            cause = stoppingLineCause(stoppingLine);
            break;
        }
        // Written once more after the copy was made again: the toolkit
        // forgets what it wrote to the copy before.
        if (attempt > 0) {
            for (const auto& value : changes.values)
                store.setValue(value.first, value.second);
        }
        SettingsTestHooks::beforeToolkitWrite(copy);
        // What the copy holds beyond the real file is written, whichever
        // store's sync put it there: the toolkit writes the changes of every
        // store of a file whenever a new store of it is made.
        store.sync();
        if (!copies.holdsChanges(file, copy)) {
            // Every pending value differs from what the store held, so the
            // toolkit wrote the copy unless it could not (a full runtime
            // folder: the copies move to the cache) or the copy went since.
            if (store.status() != QSettings::NoError && copies.fallBackToCache())
                continue;
            cause = store.status() != QSettings::NoError ? copyWriteCause(copy, WriteEnd::Failed) : QString();
            if (cause.isEmpty())
                cause = copyLostCause(copies.folderPath());
            copies.forget(file);
            continue;
        }
        copies.copyWritten(copy);
        FileVersion placed;
        StoredEntries written;
        const Placing placing = putInPlace(copy, file, required, real, pending, &placed, &written, &cause);
        if (placing == Placing::Placed) {
            // A marked file is copied again, mark and all, for the next store
            // to read it as the file is read.
            if (copies.markedAtCheck(file))
                copies.forget(file);
            else
                copies.adopted(file, copy, placed, written);
            *done = true;
            return QString();
        }
        if (placing == Placing::Failed) {
            // A lock taken after the look above: held back all the same.
            if (lockedByAnotherSave(file))
                *busy = Busy::Lock;
            break;
        }
        // The copy lost keys or went: it is made again from the real file.
        cause = copyWriteCause(copy, WriteEnd::EndedShort);
        if (cause.isEmpty())
            cause = copyLostCause(copies.folderPath());
        copies.forget(file);
    }
    return cause.isEmpty() ? copyLostCause(copies.folderPath()) : cause;
}

// How writeValue() takes a value the store holds already.
enum class Unchanged {
    Skipped, // no change: a start that finds every default in place writes nothing
    Written  // a change held back, which the copy may hold without the file
};

// path: group and key, or the whole path in group where wholePath.
void writeValue(QSettings& store, const QString& file, std::map<QString, QVariant>& pending, const QString& group,
                const QString& key, const QVariant& value, bool wholePath = false,
                Unchanged unchanged = Unchanged::Skipped)
{
    const QString path = wholePath ? group : group + QLatin1Char('/') + key;
    // A value the store's own file already holds is no change.
    const bool firstChange = pending.find(path) == pending.end();
    if (firstChange && unchanged == Unchanged::Skipped) {
        store.setFallbacksEnabled(false);
        const bool present = store.contains(path);
        const QVariant stored = store.value(path);
        store.setFallbacksEnabled(true);
        if (sameValue(present, stored, value)) {
            dropUnsaved(file, path);
            return;
        }
    }
    store.setValue(path, value);
    if (firstChange) {
        SettingsCopies& copies = SettingsCopies::instance();
        std::lock_guard<std::mutex> lock(copies.mutex());
        copies.changing(file, path);
    }
    pending[path] = value;
}

} // namespace

// The two stores of one or more settings objects. Within a transaction the
// objects of its thread share one pair, written when the transaction ends.
struct Settings::Stores
{
    QString organization;
    QString application;
    // Each on the private copy of its real file (see SettingsCopies), or,
    // where no copy could be made, on a name that leads nowhere, holding the
    // real files' values in memory: they read as stored, and a write fails.
    std::unique_ptr<QSettings> system;
    std::unique_ptr<QSettings> user;
    QString systemFile;
    QString userFile;
    // What each store was given to write, key by key.
    std::map<QString, QVariant> systemPending;
    std::map<QString, QVariant> userPending;
    // The defaults each store is to write where its file lacks them.
    std::map<QString, QVariant> systemDefaults;
    std::map<QString, QVariant> userDefaults;
    // Whether a file of a store's layers was busy when it was read: the
    // store then does not know what the file holds.
    bool systemUnread = false;
    bool userUnread = false;
    // Whether one of the user's own files was not read whole (the
    // machine-wide ones below them aside).
    bool userOwnUnread = false;
    // The keys of the user store written as the program's notes (see
    // setUserNote()): a failure to write one is reported as any other, but
    // one held back is not the user's change unwritten at the end.
    std::set<QString> userNotes;
    bool quiet = false;      // see Settings::writeQuietly()
    bool carryHeld = false;  // writes what is held even with nothing new of its own
    bool inMemory = false;
    QString noCopies; // why, when inMemory
    bool deferred = false; // held by an open transaction

    // claimed: the caller tells the failures (commit), which are returned.
    std::vector<WriteFailure> write(bool claimed = false)
    {
        std::vector<WriteFailure> failures;
        if (!systemPending.empty() || !systemDefaults.empty() || (carryHeld && isHeld(systemFile)))
            writeStore(*system, systemFile, SettingsTurn::Scope::Shared, systemPending, systemDefaults, claimed,
                       &failures);
        if (!userPending.empty() || !userDefaults.empty() || (carryHeld && isHeld(userFile)))
            writeStore(*user, userFile, SettingsTurn::Scope::UsersOwn, userPending, userDefaults, claimed, &failures,
                       &userNotes);
        return failures;
    }

    void writeStore(QSettings& store, const QString& file, SettingsTurn::Scope scope,
                    std::map<QString, QVariant>& pending, std::map<QString, QVariant>& defaults, bool claimed,
                    std::vector<WriteFailure>* failures, std::set<QString>* notes = nullptr)
    {
        std::set<QString> noted;
        if (notes)
            noted.swap(*notes);
        // The user's own changes among what is written: this store's values,
        // unless it writes for the start, and what the user changed of what
        // earlier writes held back.
        std::set<QString> own;
        if (!quiet) {
            for (const auto& value : pending)
                own.insert(value.first);
        }
        // What earlier writes held back goes with this one, under its own
        // changes. The store may read it as stored already: the toolkit
        // writes what it could not write of an earlier store into the next
        // store's copy, which is not the file.
        const HeldChanges held = takeHeld(file);
        for (const auto& value : held.values) {
            if (pending.count(value.first) == 0) {
                writeValue(store, file, pending, value.first, QString(), value.second, true, Unchanged::Written);
                if (held.own.count(value.first) != 0)
                    own.insert(value.first);
            }
        }
        for (const auto& value : held.defaults) {
            if (pending.count(value.first) == 0)
                defaults.emplace(value.first, value.second);
        }
        QString cause = noCopies;
        bool done = false;
        Busy busy = Busy::No;
        if (inMemory)
            ++gFileWrites;
        else
            done = flush(store, file, scope, Changes{pending, defaults}, &busy, &cause);
        QStringList keys;
        for (const auto& value : pending)
            keys.append(value.first);
        {
            SettingsCopies& copies = SettingsCopies::instance();
            std::lock_guard<std::mutex> lock(copies.mutex());
            copies.changed(file, keys);
        }
        const std::map<QString, QVariant> values = std::move(pending);
        const std::map<QString, QVariant> unwrittenDefaults = std::move(defaults);
        pending.clear();
        defaults.clear();
        if (!done && busy != Busy::No) {
            // No write waits for another program: the change stands in
            // memory, nobody is told now, and it is written at the next
            // chance.
            std::set<QString> ownChanges;
            for (const QString& key : own) {
                if (noted.count(key) == 0)
                    ownChanges.insert(key);
            }
            hold(file, organization, application, values, unwrittenDefaults, ownChanges, heldBackCause(busy));
            return;
        }
        // What an earlier write held back and this one could not write
        // either stays held, to be tried again: it goes only once written.
        if (!done) {
            std::map<QString, QVariant> stillHeld;
            for (const auto& value : held.values) {
                const auto found = values.find(value.first);
                if (found != values.end())
                    stillHeld.insert(*found);
            }
            if (!stillHeld.empty() || !held.defaults.empty())
                hold(file, organization, application, stillHeld, held.defaults, held.own, cause);
        }
        // A change the user was shown in effect (one he commits, one held
        // back earlier) stays so for the run when it cannot be written.
        std::map<QString, QVariant> kept;
        for (const auto& value : values) {
            if (claimed || held.own.count(value.first) != 0)
                kept.insert(value);
        }
        updateUnsaved(file, values, done, false);
        if (!done)
            updateUnsaved(file, kept, false, true);
        std::map<QString, QVariant> ownValues;
        for (const auto& value : values) {
            if (own.count(value.first) != 0)
                ownValues.insert(value);
        }
        // A line that is no setting stops every write of its file: whoever
        // looks after the file hears once which file and line, from the
        // first write it stops.
        const StopNews stop = done ? StopNews::None : takeStop(file);
        if (done) {
            reportWriteDone(file);
        } else if (claimed) {
            noteClaimedFailure(file, cause);
            failures->push_back(WriteFailure{file, cause});
        } else if (ownValues.empty()) {
            // Defaults and the start's own values that cannot be written
            // (a member who may only read, a file not read whole) are left
            // unwritten without a word: nobody asked for them.
            qWarning("%s", qPrintable(withCause(QStringLiteral("Settings not written to '%1'.").arg(file), cause)));
            if (stop == StopNews::News)
                reportWriteFailure(file, cause, Told::Not);
        } else {
            reportWriteFailure(file, cause,
                               wasReportedOversized(file) || stop == StopNews::Told ? Told::Already : Told::Not);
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
    std::lock_guard<std::mutex> failing(gFailingMutex);
    gFailing.clear();
}

quint64 Settings::fileWriteCount()
{
    return gFileWrites.load();
}

QVariant storedSystemValue(const QString& group, const QString& key)
{
    // The application's file first, then the organisation's below it, as the
    // store layers them.
    const QString path = group + QLatin1Char('/') + key;
    const QString root = commonAppDataDir();
    for (const QString& name :
         scopeFiles(QLatin1String(kSettingsOrganizationName), QLatin1String(kSettingsApplicationName))) {
        if (root.isEmpty())
            continue;
        QByteArray bytes;
        SettingsCopies::readReal(root + QLatin1Char('/') + name, &bytes);
        if (bytes.isEmpty())
            continue;
        struct timespec stamp;
        {
            SettingsCopies& copies = SettingsCopies::instance();
            std::lock_guard<std::mutex> lock(copies.mutex());
            stamp = copies.freshStamp();
        }
        QVariant value;
        // Where text cannot be read here at all, the store's value is the
        // best answer there is.
        if (!readSettingsText(bytes, stamp, [&](const QSettings& parsed) { value = parsed.value(path); }))
            return Settings(kSettingsOrganizationName, kSettingsApplicationName).systemValue(group, key);
        if (value.isValid())
            return value;
    }
    return QVariant();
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
    // Both are looked up afresh so that each object sees the current environment,
    // and every file the stores read is looked at again (and copied when it changed).
    const QString systemRoot = commonAppDataDir();
    const QString userRoot = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QStringList names = scopeFiles(organization, application);
    QStringList systemFiles;
    QStringList userFiles;
    for (const QString& name : names) {
        systemFiles.append(systemRoot + QLatin1Char('/') + name);
        userFiles.append(userRoot + QLatin1Char('/') + name);
    }
    SettingsCopies& copies = SettingsCopies::instance();
    std::unique_lock<std::mutex> lock(copies.mutex());
    bool made = false;
    QString systemCopies;
    QString userCopies;
    QStringList oversized;
    // A runtime folder that cannot take the copies (full) gives way to the cache.
    for (int attempt = 0; attempt < 2 && !made; ++attempt) {
        if (!copies.ensureFolder())
            break;
        made = true;
        oversized.clear();
        systemCopies = copies.folderFor(systemRoot);
        userCopies = copies.folderFor(userRoot);
        for (int i = 0; i < names.size(); ++i) {
            for (const auto& pair : {std::make_pair(systemFiles[i], systemCopies), std::make_pair(userFiles[i], userCopies)}) {
                const SettingsCopies::Result result = copies.refresh(pair.first, pair.second + QLatin1Char('/') + names[i]);
                made = result != SettingsCopies::Result::NoCopy && made;
                if (result != SettingsCopies::Result::NoCopy)
                    noteRead(pair.first, pair.first == systemFiles[i], !SettingsCopies::unknown(result));
                if (result == SettingsCopies::Result::TooLarge)
                    oversized.append(pair.first);
            }
        }
        if (!made && !copies.fallBackToCache())
            break;
    }
    if (!made) {
        // A name of its own for each such object: the toolkit shares what it
        // holds in memory between objects on one name, refused changes too.
        static quint64 standIns = 0; // under the copies' mutex
        const QString nowhere = QStringLiteral("/dev/null/lumisto-settings-%1").arg(++standIns);
        systemCopies = nowhere + QStringLiteral("/system");
        userCopies = nowhere + QStringLiteral("/user");
    }
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, systemCopies);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, userCopies);
    mStores->system = std::make_unique<Store>(QSettings::IniFormat, QSettings::SystemScope, organization, application);
    mStores->user = std::make_unique<Store>(QSettings::IniFormat, QSettings::UserScope, organization, application);
    mStores->systemFile = systemFiles.first();
    mStores->userFile = userFiles.first();
    if (!made) {
        // Each store reads its files, and the user store the machine-wide ones
        // below its own, as the toolkit layers them: the organisation's file
        // below the application's.
        mStores->inMemory = true;
        mStores->noCopies = copies.folderFailure().isEmpty() ? copyLostCause(copies.folderPath()) : copies.folderFailure();
        for (int i = names.size() - 1; i >= 0; --i) {
            QByteArray bytes;
            const SettingsCopies::Result result = SettingsCopies::readReal(systemFiles[i], &bytes);
            noteRead(systemFiles[i], true, !SettingsCopies::unknown(result));
            if (!bytes.isEmpty()) {
                readInto(*mStores->system, bytes, copies.freshStamp());
                readInto(*mStores->user, bytes, copies.freshStamp());
            }
        }
        for (int i = names.size() - 1; i >= 0; --i) {
            QByteArray bytes;
            const SettingsCopies::Result result = SettingsCopies::readReal(userFiles[i], &bytes);
            noteRead(userFiles[i], false, !SettingsCopies::unknown(result));
            if (!bytes.isEmpty())
                readInto(*mStores->user, bytes, copies.freshStamp());
        }
    } else {
        // Making the stores wrote the changes that other live stores of these
        // files hold to the copies: those writes are the store's own.
        for (int i = 0; i < names.size(); ++i) {
            copies.noteSynced(systemFiles[i], systemCopies + QLatin1Char('/') + names[i]);
            copies.noteSynced(userFiles[i], userCopies + QLatin1Char('/') + names[i]);
        }
    }
    // The reporter is the caller's: it may read settings itself, or wait.
    lock.unlock();
    for (const QString& file : oversized)
        reportOversized(file);
    if (tTransaction.depth > 0 && !shared) {
        mStores->deferred = true;
        tTransaction.stores = mStores;
    }
}

void Settings::noteRead(const QString& file, bool machineWide, bool known)
{
    noteKnown(file, known);
    if (known)
        return;
    // The machine-wide files lie below the user's own too.
    mStores->userUnread = true;
    if (machineWide)
        mStores->systemUnread = true;
    else
        mStores->userOwnUnread = true;
}

Settings::~Settings()
{
    if (!mStores->deferred)
        mStores->write();
}

std::vector<Settings::WriteFailure> Settings::commit()
{
    return mStores->write(true);
}

namespace {

// A value as a store reads it: a change not written, or held back, in place
// of the file's; a default not written where the store holds no value.
QVariant valueOf(const QSettings& store, const QString& file, const std::map<QString, QVariant>& defaults,
                 const QString& group, const QString& key)
{
    const QString path = group + QLatin1Char('/') + key;
    QVariant value;
    if (unsavedValue(file, path, &value) || heldValue(file, path, false, &value))
        return value;
    value = readValue(store, group, key);
    if (value.isValid())
        return value;
    const auto found = defaults.find(path);
    if (found != defaults.end())
        return found->second;
    heldValue(file, path, true, &value);
    return value;
}

// Records a default of a store: none where the store, having read its
// files, holds a value of the key already (or as the default would be
// stored: an empty list) or was given one to write.
void setDefault(QSettings& store, const QString& file, const std::map<QString, QVariant>& pending,
                std::map<QString, QVariant>& defaults, bool unread, const QString& group, const QString& key,
                const QVariant& value)
{
    const QString path = group + QLatin1Char('/') + key;
    // A file not read whole may hold any value: no default is set over it
    // (nor over a file below another that may), and the getters give the
    // default meanwhile.
    if (unread || pending.count(path) != 0)
        return;
    QVariant held;
    if (readValue(store, group, key).isValid() || unsavedValue(file, path, &held) || heldValue(file, path, false, &held))
        return;
    store.setFallbacksEnabled(false);
    const bool present = store.contains(path);
    const QVariant stored = store.value(path);
    store.setFallbacksEnabled(true);
    if (present && sameValue(present, stored, value))
        return;
    defaults[path] = value;
}

} // namespace

QVariant Settings::systemValue(const QString& group, const QString& key) const
{
    return valueOf(*mStores->system, mStores->systemFile, mStores->systemDefaults, group, key);
}

void Settings::setSystemDefault(const QString& group, const QString& key, const QVariant& value)
{
    setDefault(*mStores->system, mStores->systemFile, mStores->systemPending, mStores->systemDefaults,
               mStores->systemUnread, group, key, value);
}

void Settings::setUserDefault(const QString& group, const QString& key, const QVariant& value)
{
    setDefault(*mStores->user, mStores->userFile, mStores->userPending, mStores->userDefaults, mStores->userUnread,
               group, key, value);
}

bool Settings::systemFilesRead() const
{
    return !mStores->systemUnread;
}

bool Settings::filesRead() const
{
    return !mStores->userUnread;
}

void Settings::writeQuietly()
{
    mStores->quiet = true;
}

bool Settings::allFilesKnown()
{
    // The files of the stores as they are looked up now: a data root or a
    // home left behind (a test's) is no longer read.
    const QStringList names = scopeFiles(QLatin1String(kSettingsOrganizationName), QLatin1String(kSettingsApplicationName));
    const QString roots[] = {commonAppDataDir(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)};
    std::lock_guard<std::mutex> lock(gUnknownMutex);
    for (const QString& root : roots) {
        for (const QString& name : names) {
            if (gUnknown.count(root + QLatin1Char('/') + name) != 0)
                return false;
        }
    }
    return true;
}

void Settings::setHeldChangesWaker(std::function<void()> wake)
{
    std::lock_guard<std::mutex> lock(gWakeMutex);
    gWake = std::move(wake);
}

std::vector<Settings::Unwritten> Settings::unwrittenChanges()
{
    std::vector<Unwritten> unwritten;
    std::lock_guard<std::mutex> lock(gHeldMutex);
    for (const auto& held : gHeld) {
        if (held.second.own.empty())
            continue;
        QStringList changes;
        for (const QString& key : held.second.own)
            changes.append(key);
        unwritten.push_back(Unwritten{held.first, changes, held.second.cause});
    }
    return unwritten;
}

QStringList Settings::filesWithUnwrittenChanges()
{
    QStringList files;
    std::lock_guard<std::mutex> lock(gHeldMutex);
    for (const auto& held : gHeld) {
        if (!held.second.own.empty())
            files.append(held.first);
    }
    return files;
}

bool Settings::holdsChanges()
{
    std::lock_guard<std::mutex> lock(gHeldMutex);
    return !gHeld.empty();
}

bool Settings::writeHeldChanges()
{
    std::set<std::pair<QString, QString>> stores;
    {
        std::lock_guard<std::mutex> lock(gHeldMutex);
        for (const auto& held : gHeld)
            stores.insert({held.second.organization, held.second.application});
    }
    for (const auto& names : stores) {
        // Written as the object ends (within a transaction, as it ends).
        Settings settings(names.first, names.second);
        settings.writeQuietly();
        settings.mStores->carryHeld = true;
    }
    return !holdsChanges();
}

void Settings::setSystemValue(const QString& group, const QString& key, const QVariant& value)
{
    writeValue(*mStores->system, mStores->systemFile, mStores->systemPending, group, key, value);
}

// Whether the key reads as a value: a key spoiled by hand (stored as no
// value) gets its default back. An empty list, which the toolkit also stores
// as no value, is written again as it is, which the write finds unchanged.
bool Settings::containsSystemValue(const QString& group, const QString& key) const
{
    return systemValue(group, key).isValid();
}

QVariant Settings::userValue(const QString& group, const QString& key) const
{
    return valueOf(*mStores->user, mStores->userFile, mStores->userDefaults, group, key);
}

void Settings::setUserValue(const QString& group, const QString& key, const QVariant& value)
{
    mStores->userNotes.erase(group + QLatin1Char('/') + key);
    writeValue(*mStores->user, mStores->userFile, mStores->userPending, group, key, value);
}

bool Settings::containsUserValue(const QString& group, const QString& key) const
{
    return userValue(group, key).isValid();
}

void Settings::setUserNote(const QString& group, const QString& key, const QVariant& value)
{
    const QString path = group + QLatin1Char('/') + key;
    // The file may hold the user's own value of it: the note waits, as a
    // start's default does, and is written only where the file lacks it.
    if (mStores->userOwnUnread && mStores->userPending.count(path) == 0) {
        mStores->userDefaults[path] = value;
        return;
    }
    const bool userChange = mStores->userPending.count(path) != 0 && mStores->userNotes.count(path) == 0;
    writeValue(*mStores->user, mStores->userFile, mStores->userPending, group, key, value);
    if (!userChange && mStores->userPending.count(path) != 0)
        mStores->userNotes.insert(path);
}
