#include "output/DesktopOpener.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

QString gOpener;
int gWaitMilliseconds = DesktopOpener::kWaitMilliseconds;

// The desktops where the toolkit itself would start "xdg-open" and trust it.
bool desktopOpensWithXdgOpen()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

// One run of the opener, shared by the waiting call and the process's signals.
struct OpenerRun
{
    bool ended = false;
    bool tookFile = false;
    QPointer<QEventLoop> loop;
    std::function<void()> lateFailure;
};

struct BusyCursor
{
    BusyCursor()
    {
        if (qGuiApp)
            QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    }
    ~BusyCursor()
    {
        if (qGuiApp)
            QGuiApplication::restoreOverrideCursor();
    }
};

} // namespace

void DesktopOpener::setOpener(const QString& program, int waitMilliseconds)
{
    gOpener = program;
    gWaitMilliseconds = waitMilliseconds;
}

bool DesktopOpener::open(const QString& path, std::function<void()> lateFailure)
{
    QString program = gOpener;
    if (program.isEmpty()) {
        if (!qGuiApp || !desktopOpensWithXdgOpen())
            return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        program = QStringLiteral("xdg-open");
    }
    const QString executable = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (executable.isEmpty() || !QFileInfo(executable).isExecutable())
        return false;

    // The opener may outlive this call (it can wait for the program it
    // started); the application owns it then, and it goes when it ends.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(executable);
    process->setArguments({QFileInfo(path).absoluteFilePath()});
    process->setStandardInputFile(QProcess::nullDevice());
    // No pipes to us: a program started by the opener keeps no end of them.
    process->setProcessChannelMode(QProcess::ForwardedChannels);

    const auto run = std::make_shared<OpenerRun>();
    QObject::connect(process, &QProcess::errorOccurred, process, [run, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        run->ended = true;
        if (run->loop)
            run->loop->quit();
        process->deleteLater();
    });
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                     [run, process](int code, QProcess::ExitStatus status) {
                         run->ended = true;
                         run->tookFile = status == QProcess::NormalExit && code == 0;
                         process->deleteLater();
                         if (run->loop) {
                             run->loop->quit();
                             return;
                         }
                         // Past the wait, any end but a clean exit leaves the file
                         // with nobody: a failing exit as much as a kill or a crash.
                         // Only the kill that goes with the application's own end
                         // says nothing about the file.
                         if (!run->tookFile && run->lateFailure && !QCoreApplication::closingDown())
                             run->lateFailure();
                     });
    process->start();
    if (!run->ended) {
        const BusyCursor busy;
        QEventLoop loop;
        run->loop = &loop;
        QTimer::singleShot(gWaitMilliseconds, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        run->loop = nullptr;
    }
    if (run->ended)
        return run->tookFile;
    run->lateFailure = std::move(lateFailure);
    return true;
}
