// What the fuzz targets share: the input written to a file for the readers
// that take a path, a data root of their own for the readers that look there,
// and an application object for the readers that draw.
#pragma once

#include "widgets/ApplicationSetup.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

inline QByteArray fuzzBytes(const uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size));
}

inline QString& fuzzFolderPath()
{
    static QString path;
    return path;
}

// A folder of this run's own under the system's temporary folder, removed
// when the run ends.
inline QString fuzzFolder()
{
    static const bool made = [] {
        fuzzFolderPath() = QDir::temp().filePath(QStringLiteral("lumisto-fuzz.%1").arg(::getpid()));
        QDir().mkpath(fuzzFolderPath());
        std::atexit([] { QDir(fuzzFolderPath()).removeRecursively(); });
        return true;
    }();
    (void)made;
    return fuzzFolderPath();
}

// Writes the input to a fresh file named `name` in the run's folder.
inline QString writeFuzzFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(fuzzFolder()).filePath(name);
    // A fresh file each time: truncating in place makes some file systems
    // flush it to disk on close, which only slows the run down.
    QFile::remove(path);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// Points the program's data root (and home) into the run's folder, once.
inline void useFuzzDataRoot()
{
    static const bool done = [] {
        qputenv("LUMISTO_DATA_DIR", QDir(fuzzFolder()).filePath(QStringLiteral("data")).toUtf8());
        qputenv("HOME", QDir(fuzzFolder()).filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_CONFIG_HOME", QDir(fuzzFolder()).filePath(QStringLiteral("config")).toUtf8());
        return true;
    }();
    (void)done;
}

// An application on the offscreen platform, made on first use and kept, with
// the process set up around it as the program's start does.
inline void useFuzzApplication()
{
    static QApplication* application = [] {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "lumisto-fuzz";
        static char* argv[] = {name, nullptr};
        prepareApplication();
        auto* made = new QApplication(argc, argv);
        settleApplication();
        return made;
    }();
    (void)application;
}
