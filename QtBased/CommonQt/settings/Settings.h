// The two INI stores that hold every persistent preference: a machine-wide one
// in the data root and the user's own. A value in the machine-wide store shows
// through the user store until the user's file holds the same key.
//
// Settings objects are short-lived locals: each opens both stores, reads or
// writes a few keys and, when destroyed, flushes both files to disk. A file
// that cannot be written whole (a full disk, a file-size limit) is left as it
// was, and the failure goes to the write-failure reporter once per run.
#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QSettings;

// The organisation and application names of both stores.
extern const char kSettingsOrganizationName[];   // "Varnel"
extern const char kSettingsApplicationName[];    // "Lumisto"

class Settings
{
public:
    Settings(const QString& organization, const QString& application);
    virtual ~Settings();

    // Called with a message for the user, on the thread of the failed write;
    // without a reporter the message goes to Qt's warning output. Setting a
    // reporter lets the next failure be reported again.
    using WriteFailureReporter = std::function<void(const QString& message)>;
    static void setWriteFailureReporter(WriteFailureReporter reporter);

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

protected:
    QSettings& systemStore() { return *mSystemStore; }
    QSettings& userStore() { return *mUserStore; }
    const QSettings& userStore() const { return *mUserStore; }

private:
    std::unique_ptr<QSettings> mSystemStore;
    std::unique_ptr<QSettings> mUserStore;
};
