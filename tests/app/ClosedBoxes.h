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

// A wait that stands only for "never": a box that never comes, a program that
// never ends. A sanitizer build on a loaded machine can take minutes to show a
// box or to end, so no wait here measures the machine's speed.
constexpr int kNeverMs = 300000;

// True once the box titled `title` was closed; false where the program ended
// first or no such box ever came. `display` names the X display the box is on
// where it is not the test's own.
inline bool dismissBoxOf(QProcess& program, const QString& title, const QString& display = QString())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kNeverMs && program.state() == QProcess::Running) {
        QProcess closer;
        closer.setProcessEnvironment(environment);
        closer.start(QStringLiteral(CLOSE_WINDOW), QStringList{title});
        // The closer asks a refusing display again for ten seconds.
        if (!closer.waitForFinished(kNeverMs)) {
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
