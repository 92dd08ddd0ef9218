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
// the rest of the run. No write waits for another program: one that another
// program's turn or lock holds back is no failure, but held in effect and
// written at the next chance (see writeHeldChanges()).
#pragma once

#include <QString>
#include <QStringList>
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
    // What the program keeps of its own in the user's store (window places,
    // the last folders). Written as a value while the user's own file is
    // known; while it is not, what the program shows is a stand-in, not the
    // user's: the note is read in effect by this run, written only where the
    // file, once known, lacks it, and never told.
    void setUserNote(const QString& group, const QString& key, const QVariant& value);

    // A default: written only where the file, read again under its turn at
    // the write, holds no value of the key, so that a value another program
    // wrote meanwhile stands. Until then it reads as the store's value
    // wherever the store holds none. None is set where a file of the store's
    // layers was not read whole: the getters give the default meanwhile.
    void setSystemDefault(const QString& group, const QString& key, const QVariant& value);
    void setUserDefault(const QString& group, const QString& key, const QVariant& value);

    // Whether every machine-wide file was read whole. A file not read whole
    // (another program's save held it past a reader's wait, too large, not
    // this user's to read, torn, or a read that failed) is not known: what
    // the store holds of it is what it held before (nothing, at a start),
    // and no code decides from it as if the file held it.
    bool systemFilesRead() const;
    // The same for every file of both stores (the machine-wide ones lie
    // below the user's own).
    bool filesRead() const;
    // Whether the last read of each file of the program's stores read it
    // whole.
    static bool allFilesKnown();

    // No write waits for another program's turn or lock: what one holds
    // back is kept in memory (read in place of the file's value), carried by
    // the next write of its file and written by writeHeldChanges(), which
    // waits for no turn either. False while some are still held.
    static bool writeHeldChanges();
    // What this object writes nobody asked for (a start's defaults, held
    // changes tried again, a value the program takes itself): a failure to
    // write it is logged, never told, but for a change the user made that an
    // earlier write held back.
    void writeQuietly();

    // Whether any change is held back so.
    static bool holdsChanges();
    // Called, on the holding thread, whenever a change is held back: the
    // program tries them again until they are written.
    static void setHeldChangesWaker(std::function<void()> wake);
    // The files holding back changes the user made (not only the start's
    // defaults), which he hears of if they are still held when the program
    // ends.
    static QStringList filesWithUnwrittenChanges();
    // What of the user's own changes is held back unwritten: by file, the
    // keys he changed and why the last write of them failed.
    struct Unwritten
    {
        QString what;
        QStringList changes;
        QString cause;
    };
    static std::vector<Unwritten> unwrittenChanges();

private:
    friend class SettingsTransaction;
    static void beginTransaction();
    static void endTransaction();
    // Notes whether a file of the stores was read whole.
    void noteRead(const QString& file, bool machineWide, bool known);

    std::shared_ptr<Stores> mStores;
};
