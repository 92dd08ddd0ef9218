// Test databases of the lane-detection harness, made and read back by Python's
// sqlite3: an outside reader sees what the program really stored.
#pragma once

#include "harness/ImageDatabase.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace HarnessDatabase {

// The maker and outside reader, run by Python's sqlite3. Columns carry no
// declared type, as in databases made by hand, so a value keeps the type it
// was stored with.
//   DB create [SQL [OLD_TABLE NEW_TABLE]]  the ten tables (one renamed), then SQL
//   DB exec SQL                            run statements
//   DB query SQL                           each row, columns joined by "|"
const char* const kScript = R"PY(
import sqlite3
import sys

SCHEMA = """
CREATE TABLE ImagerTag (id INTEGER PRIMARY KEY, imager);
CREATE TABLE StainTag (id INTEGER PRIMARY KEY, stain);
CREATE TABLE ImageQualityTag (id INTEGER PRIMARY KEY, quality);
CREATE TABLE CustomTag (id INTEGER PRIMARY KEY, tag);
CREATE TABLE Image (id INTEGER PRIMARY KEY, imagerTypeId, stainTypeId, qualityTypeId, path, dateUpdated, numLanes,
                    frameTopMax, frameTopMin, frameBottomMax, frameBottomMin);
CREATE TABLE ImageCustomTagJoin (imageId, customTagId);
CREATE TABLE Test (id INTEGER PRIMARY KEY, imagerTypeId, stainTypeId, qualityTypeId, name);
CREATE TABLE TestTagJoin (testId, customTagId);
CREATE TABLE TestRun (id INTEGER PRIMARY KEY, testId, timeOfRun);
CREATE TABLE ImageTestResult (testRunKey, imageKey, numLanes, topFramePos, bottomFramePos);
INSERT INTO ImagerTag (id, imager) VALUES (1, 'Unknown');
INSERT INTO StainTag (id, stain) VALUES (1, 'Unknown');
INSERT INTO ImageQualityTag (id, quality) VALUES (1, -1), (2, 0), (3, 1), (4, 2);
"""


def main():
    path, mode = sys.argv[1], sys.argv[2]
    connection = sqlite3.connect(path)
    if mode == "create":
        schema = SCHEMA
        if len(sys.argv) == 6:
            schema = schema.replace("CREATE TABLE %s " % sys.argv[4], "CREATE TABLE %s " % sys.argv[5])
            schema = schema.replace("INTO %s " % sys.argv[4], "INTO %s " % sys.argv[5])
        connection.executescript(schema)
        if len(sys.argv) > 3:
            connection.executescript(sys.argv[3])
    elif mode == "exec":
        connection.executescript(sys.argv[3])
    elif mode == "query":
        for row in connection.execute(sys.argv[3]):
            print("|".join("" if value is None else str(value) for value in row))
    connection.commit()
    connection.close()


if __name__ == "__main__":
    main()
)PY";

inline QString run(const QStringList& arguments)
{
    QProcess python;
    python.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(kScript)} + arguments);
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
