// The real program on the virtual display: started with a scan file, it shows
// the scan in a document window.
#include "RealProgram.h"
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


namespace {

int greyLevelsThroughTheMiddle(const QImage& shot)
{
    QSet<QRgb> levels;
    for (int y = shot.height() / 3; y < 2 * shot.height() / 3; y += 16) {
        for (int x = 0; x < shot.width(); x += 2) {
            const QRgb p = shot.pixel(x, y);
            if (qRed(p) == qGreen(p) && qGreen(p) == qBlue(p))
                levels.insert(p);
        }
    }
    return levels.size();
}

} // namespace

TEST(EndToEnd, StartedWithAScanFileShowsItsImage)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test script runs the suites under xvfb-run)";
    TemporaryHome home;
    QTemporaryDir files;
    const QString scan = writeGelScan(files.path(), QStringLiteral("Gel 1"));

    RealProgram program(RealProgram::Screen::Display);
    program.start(QStringList{scan});
    ASSERT_TRUE(program.waitForStarted(10000));

    // The window comes up after its start-up time and opens the file; the
    // screen is photographed until the gel shows, within a bound.
    const QString shotPath = QDir(files.path()).filePath(QStringLiteral("screen.png"));
    QElapsedTimer clock;
    clock.start();
    int levels = 0;
    QImage shot;
    while (levels <= 20 && clock.elapsed() < 60000 && program.state() == QProcess::Running) {
        QProcess grab;
        grab.setProcessEnvironment(program.processEnvironment());
        grab.start(QStringLiteral(SCREEN_GRAB), QStringList{shotPath});
        ASSERT_TRUE(grab.waitForFinished(20000));
        ASSERT_EQ(grab.exitCode(), 0) << grab.readAllStandardError().constData();
        shot = QImage(shotPath);
        ASSERT_FALSE(shot.isNull());
        levels = greyLevelsThroughTheMiddle(shot);
    }
    const QByteArray log = program.readAllStandardOutput() + program.readAllStandardError();
    ASSERT_EQ(program.state(), QProcess::Running) << log.constData();
    program.kill();
    program.waitForFinished(10000);
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(QStringLiteral("end-to-end.png")));
    // The gel's lanes and bands: many grey levels along lines through the screen's middle.
    EXPECT_GT(levels, 20);
    // Opening a file leaves no trace on the terminal.
    EXPECT_FALSE(log.contains(QFile::encodeName(scan))) << log.constData();
}
