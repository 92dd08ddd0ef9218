// Test databases of the lane-detection harness, made and read back by Python's
// sqlite3: an outside reader sees what the program really stored.
#pragma once

#include "harness/ImageDatabase.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace HarnessDatabase {

inline QString run(const QStringList& arguments)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 QStringList{QStringLiteral(LDT_TEST_DIR "/test_database.py")} + arguments);
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QStringLiteral("<python failed: %1>").arg(QString::fromUtf8(python.readAllStandardError()));
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

inline QString path(const QString& folder)
{
    return QDir(folder).filePath(ImageDatabase::kFileName);
}

// The ten tables with the rows the program relies on, then the rows of the
// statements; optionally one table renamed.
inline void create(const QString& folder, const QString& sql = QString(), const QString& table = QString(),
                   const QString& renamed = QString())
{
    QStringList arguments{path(folder), QStringLiteral("create"), sql};
    if (!table.isEmpty())
        arguments << table << renamed;
    run(arguments);
}

inline void exec(const QString& folder, const QString& sql)
{
    run({path(folder), QStringLiteral("exec"), sql});
}

// Rows, one a line, columns joined by "|".
inline QString query(const QString& folder, const QString& sql)
{
    return run({path(folder), QStringLiteral("query"), sql});
}

} // namespace HarnessDatabase
