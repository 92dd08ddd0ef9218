// Dismisses a real program's box as its title bar's close button would, once
// the box is shown, and waits for the program to end afterwards.
#pragma once

#ifdef CLOSE_WINDOW

#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// True once the box titled `title` was closed; false where the program ended
// first or no such box came within a minute. `display` names the X display
// the box is on where it is not the test's own.
inline bool dismissBoxOf(QProcess& program, const QString& title, const QString& display = QString())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && program.state() == QProcess::Running) {
        QProcess closer;
        closer.setProcessEnvironment(environment);
        closer.start(QStringLiteral(CLOSE_WINDOW), QStringList{title});
        // The closer asks a refusing display again for ten seconds.
        if (!closer.waitForFinished(60000)) {
            ADD_FAILURE() << "the window closer did not finish";
            return false;
        }
        if (closer.exitCode() == 2) {
            ADD_FAILURE() << closer.readAllStandardError().constData();
            return false;
        }
        if (closer.exitCode() == 0)
            return true;
        program.waitForFinished(100);
    }
    return false;
}

// Whether the program ended within `ms`; its standard error goes to `log`,
// and a program that did not end is killed.
inline bool endsWithin(QProcess& program, int ms, QByteArray* log)
{
    const bool ended = program.waitForFinished(ms);
    *log = program.readAllStandardError();
    if (!ended) {
        program.kill();
        program.waitForFinished(10000);
    }
    return ended;
}

#endif
