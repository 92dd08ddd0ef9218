// The real program on the virtual display: started with a scan file, it shows
// the scan in a document window.
#include "ScanFiles.h"
#include "TemporaryHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(EndToEnd, StartedWithAScanFileShowsItsImage)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test script runs the suites under xvfb-run)";
    TemporaryHome home;
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    QTemporaryDir files;
    const QString scan = writeGelScan(files.path(), QStringLiteral("Gel 1"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.remove(QStringLiteral("LUMISTO_DEV_MODE"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(LUMISTO_EXECUTABLE), QStringList{scan});
    ASSERT_TRUE(program.waitForStarted(10000));

    // The file is opened once the window is up; then the window settles.
    QByteArray log;
    QElapsedTimer clock;
    clock.start();
    while (!log.contains("Open") && clock.elapsed() < 30000) {
        program.waitForReadyRead(200);
        log += program.readAllStandardError();
    }
    ASSERT_TRUE(log.contains("Open")) << log.constData();
    program.waitForFinished(3000);
    ASSERT_EQ(program.state(), QProcess::Running) << log.constData();

    const QString shotPath = QDir(files.path()).filePath(QStringLiteral("screen.png"));
    QProcess grab;
    grab.setProcessEnvironment(environment);
    grab.start(QStringLiteral(SCREEN_GRAB), QStringList{shotPath});
    ASSERT_TRUE(grab.waitForFinished(20000));
    program.kill();
    program.waitForFinished(10000);
    ASSERT_EQ(grab.exitCode(), 0) << grab.readAllStandardError().constData();

    const QImage shot(shotPath);
    ASSERT_FALSE(shot.isNull());
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(QStringLiteral("end-to-end.png")));
    // The gel's lanes and bands: many grey levels along lines through the screen's middle.
    QSet<QRgb> levels;
    for (int y = shot.height() / 3; y < 2 * shot.height() / 3; y += 16) {
        for (int x = 0; x < shot.width(); x += 2) {
            const QRgb p = shot.pixel(x, y);
            if (qRed(p) == qGreen(p) && qGreen(p) == qBlue(p))
                levels.insert(p);
        }
    }
    EXPECT_GT(levels.size(), 20);
}
