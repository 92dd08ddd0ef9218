/*
 * Keeps trying writes that could not be done at once, from two sources: the changes Settings
 * itself holds and a list of callbacks for other files, kept here. New work starts a timer, each
 * timeout runs one round over both, and the timer stops once nothing is held and the settings
 * files read whole. The callback list and the names of lost writes are not part of the object, so
 * the report for the program's end can be made without an instance.
 */
#include "settings/HeldSettingsRetry.h"

#include "settings/Settings.h"

#include <QDir>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

HeldSettingsRetry* gInstance = nullptr;

struct HeldWrite
{
    QPointer<QObject> owner;
    bool owned = true; // false: the settings layer's own, never gone
    QString what;
    std::function<bool()> write;
};

// Used on the window's thread only, as the writes it holds are.
std::vector<HeldWrite>& heldWrites()
{
    // Allocated and not freed, so the list stays usable while other statics are destroyed at exit.
    static auto* writes = new std::vector<HeldWrite>;
    return *writes;
}

QStringList& ownerGone()
{
    static auto* gone = new QStringList;
    return *gone;
}

// Tries every held write once; true when none is left.
bool writeHeldElsewhere()
{
    // The list is emptied before a callback runs, because a callback may itself call retryLater(),
    // and adding to the vector being walked could invalidate the loop's references.
    std::vector<HeldWrite> pending = std::move(heldWrites());
    heldWrites().clear();
    for (HeldWrite& held : pending) {
        // A null owner alone could also mean a write that never had one, hence the flag. The
        // callback of a destroyed owner is not run, as it may use that object; just its name is
        // kept for the report.
        if (held.owned && !held.owner) {
            ownerGone().append(held.what);
            continue;
        }
        if (held.write())
            continue;
        // If the callback queued a newer write under the same owner and name, that one stands and
        // this older one is dropped.
        const bool again = std::any_of(heldWrites().begin(), heldWrites().end(), [&held](const HeldWrite& other) {
            return other.owner == held.owner && other.what == held.what;
        });
        if (!again)
            heldWrites().push_back(std::move(held));
    }
    return heldWrites().empty();
}

} // namespace

HeldSettingsRetry::HeldSettingsRetry(QObject* parent) : QObject(parent)
{
    gInstance = this;
    mTimer.setInterval(kIntervalMilliseconds);
    connect(&mTimer, &QTimer::timeout, this, &HeldSettingsRetry::tryNow);
    // Held from any thread; tried on this one.
    QPointer<HeldSettingsRetry> self(this);
    // A QTimer can be started only from its own thread, so the queued call carries wake() over to
    // it.
    Settings::setHeldChangesWaker([self] {
        if (self)
            QMetaObject::invokeMethod(self, [self] { if (self) self->wake(); }, Qt::QueuedConnection);
    });
    // Picks up what was held before this object existed, when there was nothing to wake.
    wake();
}

HeldSettingsRetry::~HeldSettingsRetry()
{
    Settings::setHeldChangesWaker(nullptr);
    if (gInstance == this)
        gInstance = nullptr;
}

HeldSettingsRetry* HeldSettingsRetry::instance()
{
    return gInstance;
}

void HeldSettingsRetry::retryLater(QObject* owner, const QString& what, std::function<bool()> write)
{
    for (HeldWrite& held : heldWrites()) {
        // One write of an owner's file carries all it holds.
        if (held.owner == owner && held.what == what) {
            held.write = std::move(write);
            return;
        }
    }
    heldWrites().push_back(HeldWrite{owner, owner != nullptr, what, std::move(write)});
    if (gInstance)
        gInstance->wake();
}

// Each name is reported once. Lost owners are listed first, so their cause is the one given where
// a name is in both lists.
std::vector<Settings::Unwritten> HeldSettingsRetry::unwrittenElsewhere()
{
    writeHeldElsewhere();
    std::vector<Settings::Unwritten> unwritten;
    QStringList listed;
    for (const QString& what : ownerGone()) {
        if (listed.contains(what))
            continue;
        listed.append(what);
        unwritten.push_back(Settings::Unwritten{
            what, {}, tr("The instrument it belongs to was disconnected before the change could be written.")});
    }
    for (const HeldWrite& held : heldWrites()) {
        if (listed.contains(held.what))
            continue;
        listed.append(held.what);
        unwritten.push_back(Settings::Unwritten{
            held.what, {}, tr("Another program kept the file busy until this program ended.")});
    }
    return unwritten;
}

QString HeldSettingsRetry::unwrittenAtTheEnd()
{
    // The last try comes before the question, so that what succeeds now is not reported.
    Settings::writeHeldChanges();
    std::vector<Settings::Unwritten> unwritten = Settings::unwrittenChanges();
    for (Settings::Unwritten& elsewhere : unwrittenElsewhere())
        unwritten.push_back(std::move(elsewhere));
    if (unwritten.empty())
        return QString();
    QStringList parts;
    for (const Settings::Unwritten& one : unwritten) {
        const QString what = QDir::toNativeSeparators(one.what);
        const QString changes = one.changes.join(QStringLiteral(", "));
        // One arg() call fills in all the texts together, so a %-marker inside a path is not
        // replaced by the next text.
        parts.append(changes.isEmpty() ? QStringLiteral("%1\n%2").arg(what, one.cause)
                                       : QStringLiteral("%1 (%2)\n%3").arg(what, changes, one.cause));
    }
    return tr("Settings you changed could not be saved:\n\n%1").arg(parts.join(QStringLiteral("\n\n")));
}

void HeldSettingsRetry::wake()
{
    // Once set, this stays set until a round reads the files whole, so filesKnown() is still sent
    // if they become readable before that round.
    mWaitingForFiles = mWaitingForFiles || !Settings::allFilesKnown();
    // A running timer is left alone: start() would begin its interval anew, and frequent changes
    // could keep putting the round off.
    if ((mWaitingForFiles || Settings::holdsChanges() || !heldWrites().empty()) && !mTimer.isActive())
        mTimer.start();
}

void HeldSettingsRetry::tryNow()
{
    // A file found unknown since the last round is waited for too.
    mWaitingForFiles = mWaitingForFiles || !Settings::allFilesKnown();
    Settings::writeHeldChanges();
    const bool writtenElsewhere = writeHeldElsewhere();
    // Reads every file of both stores again where it changed.
    const bool known =
        Settings{QLatin1String(kSettingsOrganizationName), QLatin1String(kSettingsApplicationName)}.filesRead();
    // The timer is stopped and the flag cleared before the signal goes out, so a receiver that
    // queues a new write can start the timer again without it being stopped here afterwards.
    if (known && writtenElsewhere && !Settings::holdsChanges())
        mTimer.stop();
    if (known && mWaitingForFiles) {
        mWaitingForFiles = false;
        emit filesKnown();
    }
}
