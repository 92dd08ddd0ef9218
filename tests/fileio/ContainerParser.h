// Runs the byte-level container parser written in Python (next to this file)
// on a file and answers its tree, so tests see a file as an outside reader does.
#pragma once

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

inline QJsonObject parseContainerIndependently(const QString& path)
{
    const QString script = QStringLiteral(LUMISTO_FILEIO_TEST_DIR "/mime_container.py");
    QProcess python;
    python.start(QStringLiteral("python3"), {script, path});
    if (!python.waitForFinished(60000)) {
        ADD_FAILURE() << "python3 did not run: " << python.errorString().toStdString();
        return QJsonObject();
    }
    const QByteArray errors = python.readAllStandardError();
    EXPECT_EQ(python.exitCode(), 0) << errors.toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}
