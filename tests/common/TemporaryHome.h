// Points the program's data root, the home folder and the XDG folders at a
// fresh temporary folder for the life of the object, so that no test reads or
// writes the real home. The previous environment comes back afterwards.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

class TemporaryHome
{
public:
    TemporaryHome()
    {
        set("LUMISTO_DATA_DIR", path("data"));
        set("HOME", path("home"));
        set("XDG_CONFIG_HOME", path("config"));
        set("XDG_DATA_HOME", path("home/.local/share"));
        QDir().mkpath(path("home"));
    }

    ~TemporaryHome()
    {
        for (auto it = mSaved.crbegin(); it != mSaved.crend(); ++it) {
            if (it->second.isNull())
                qunsetenv(it->first.constData());
            else
                qputenv(it->first.constData(), it->second);
        }
    }

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    QString root() const { return mDir.path(); }
    QString path(const QString& relative) const { return mDir.path() + QLatin1Char('/') + relative; }

    // Where the two settings stores keep their files.
    QString machineIni() const { return path("data/Varnel/Lumisto.ini"); }
    QString userIni() const { return path("config/Varnel/Lumisto.ini"); }

    // Writes a settings file by hand, as an administrator or a user would.
    static void writeFile(const QString& file, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(text);
    }

    // The toolkit keeps a parsed copy of each settings file and reuses it while
    // the file's size and time stamp stay the same. Moving the time stamp makes
    // the next reader parse the file from disk, as a new run of the program would.
    static void expireCachedCopy(const QString& file)
    {
        static int step = 0;
        QFile f(file);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(QDateTime::currentDateTime().addSecs(-3600 - 60 * ++step), QFileDevice::FileModificationTime);
    }

private:
    void set(const char* name, const QString& value)
    {
        mSaved.append({QByteArray(name), qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
        qputenv(name, QFile::encodeName(value));
    }

    QTemporaryDir mDir;
    QList<QPair<QByteArray, QByteArray>> mSaved;
};
