// The two INI stores that hold every persistent preference: a machine-wide one
// in the data root and the user's own. A value in the machine-wide store shows
// through the user store until the user's file holds the same key.
//
// Settings objects are short-lived locals: each opens both stores, reads or
// writes a few keys and, when destroyed, writes each store it changed to disk
// (a store only read, or given only values it holds already, leaves its file
// and its turn alone). Within a SettingsTransaction the
// objects of one thread share their stores, and the changes of the whole
// command reach the disk once, when the transaction ends. A file that cannot be
// written whole (a full disk, a file-size limit) is left as it was; every
// failure goes to Qt's warning output with its cause, and the first of each
// file's spell to the write-failure reporter as well. A change the user makes
// in a dialog is written through commit() instead: the dialog hears of its
// failure and tells it in its own words, and the change stays in effect for
// the rest of the run.
#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QSettings;

// The organisation and application names of both stores.
extern const char kSettingsOrganizationName[];   // "Varnel"
extern const char kSettingsApplicationName[];    // "Lumisto"

class Settings
{
public:
    Settings(const QString& organization, const QString& application);
    virtual ~Settings();

    // Called with a message for the user, on the thread of the failed write,
    // for the first failure of each settings file's spell, which ends once
    // that file was written again (each failure is logged as a warning all the
    // same): what was not saved, and below it why. A failure that commit()
    // hands to its caller is not reported here, but opens the file's spell
    // all the same. Setting a reporter lets the
    // next failure be reported again. A settings file too large to be read is
    // told through it as well, once a run.
    using WriteFailureReporter = std::function<void(const QString& message)>;
    static void setWriteFailureReporter(WriteFailureReporter reporter);

    // How many times this process has written (or tried to write) a settings
    // file, either store: what a command costs the disk.
    static quint64 fileWriteCount();

    // A settings file that could not be written, and why.
    struct WriteFailure
    {
        QString file;
        QString cause;
    };

    // Writes now what this object was given (within a transaction, all that
    // its thread's objects were given so far) and hands every failure to the
    // caller rather than to the reporter, so that the user hears of his own
    // change once, from the command that made it. A value that could not be
    // written stays in effect until the program ends: every settings object
    // reads it in place of the file's, until a later write of the same key
    // reaches the file or the key is set back to what the file holds.
    std::vector<WriteFailure> commit();

    // The stores one or more settings objects share (opaque outside the store).
    struct Stores;

    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Machine-wide store: reads the machine-wide files only.
    virtual QVariant systemValue(const QString& group, const QString& key) const;
    virtual void setSystemValue(const QString& group, const QString& key, const QVariant& value);
    virtual bool containsSystemValue(const QString& group, const QString& key) const;

    // User store: reads the user's files, then the machine-wide ones; always
    // writes the user's file.
    virtual QVariant userValue(const QString& group, const QString& key) const;
    virtual void setUserValue(const QString& group, const QString& key, const QVariant& value);
    virtual bool containsUserValue(const QString& group, const QString& key) const;

    // A default: written only where the file, read again under its turn at
    // the write, holds no value of the key, so that a value another program
    // wrote meanwhile (or one a busy read could not see) stands. Until then
    // it reads as the store's value wherever the store holds none.
    void setSystemDefault(const QString& group, const QString& key, const QVariant& value);
    void setUserDefault(const QString& group, const QString& key, const QVariant& value);

    // Whether every machine-wide file was read: a file that another
    // program's write kept busy past a reader's wait is not known, and what
    // the store holds of it is what it held before (nothing, at a start).
    bool systemFilesRead() const;

    // Writes what earlier writes of this process held back because another
    // program held the file's turn (see holdWritesWhileTurnBusy), where the
    // turn is free now; waits for no turn. False while some are still held.
    static bool writeHeldChanges();
    // Whether any change is held back so.
    static bool holdsChanges();

protected:
    // What this object writes waits for no other program's turn: where the
    // turn is taken, it is held back in memory (and read in place of the
    // file's value), carried by the next write of its file and written by
    // writeHeldChanges(). A start writes so, and is held up by nobody.
    void holdWritesWhileTurnBusy();

private:
    friend class SettingsTransaction;
    static void beginTransaction();
    static void endTransaction();

    std::shared_ptr<Stores> mStores;
};
