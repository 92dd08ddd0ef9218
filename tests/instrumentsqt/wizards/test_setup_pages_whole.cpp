// Set-up pages show their contents whole on the laptop desktops, under a
// window manager that frames them (1366 x 768 at 100 %, 1280 x 800 at 125 %,
// 1920 x 1080 at 150 %): the tray wizards' summary page shows its tray
// pictures whole on the height the wizard opened with, and the hood's
// Instrument Setup scrolls only where the work area is too short for it, its
// calibration box whole where it does not. Each desktop is a display of the
// test's own, in a fresh process that starts as the program does.
#include "DesktopFrames.h"
#include "HelperTest.h"
#include "HoodWizardFixtures.h"
#include "WizardFixtures.h"

#include "wizards/InstrumentResources.h"
#include "wizards/InstrumentSetupDialog.h"
#include "wizards/PNVNewTrayWizard.h"
#include "wizards/PNVSetupTraySummaryPage.h"
#include "wizards/PNVSetupWizard.h"
#include "wizards/WorkAreaFit.h"

#include "widgets/CommonResources.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr char kHelperVariable[] = "LUMISTO_SETUP_PAGES_HELPER";

void shown(QWidget* window)
{
    (void)QTest::qWaitForWindowExposed(window);
    (void)waitForFrame(window, 10000);
    // Laid out and grown: the size stays put for a tenth of a second (a busy
    // machine may take its time).
    QElapsedTimer bound;
    bound.start();
    QElapsedTimer still;
    still.start();
    QRect last = window->frameGeometry();
    while (bound.elapsed() < 10000 && still.elapsed() < 100) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (window->frameGeometry() != last) {
            last = window->frameGeometry();
            still.restart();
        }
    }
}

void shoot(const QString& name)
{
    const QString shots = qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR");
    if (shots.isEmpty())
        return;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"),
                       QDir(shots).filePath(QStringLiteral("%1-%2.png").arg(screen.width()).arg(name))});
}

// Whether the whole widget can be seen where it is.
bool whole(const QWidget* widget)
{
    return widget->isVisible() && widget->visibleRegion() == QRegion(widget->rect());
}

// The summary page on the wizard's first height: every tray picture whole.
void reportSummary(const char* name, QWizard& wizard, int summaryId)
{
    wizard.show();
    shown(&wizard);
    const int firstHeight = wizard.height();
    wizard.setStartId(summaryId);
    wizard.restart();
    shown(&wizard);
    auto* page = qobject_cast<PNVSetupTraySummaryPage*>(wizard.currentPage());
    ASSERT_NE(page, nullptr) << name;
    const QRect available = wizard.screen()->availableGeometry();
    std::printf("%s first height %d, on the summary %d, frame %d %d %d %d on %d %d %d %d\n", name, firstHeight,
                wizard.height(), wizard.frameGeometry().x(), wizard.frameGeometry().y(),
                wizard.frameGeometry().width(), wizard.frameGeometry().height(), available.x(), available.y(),
                available.width(), available.height());
    bool pictures = true;
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (!label->objectName().endsWith(QLatin1String(":trayIconLabel")))
            continue;
        const QPixmap* pixmap = label->pixmap();
        const QSize picture = pixmap ? pixmap->size() / pixmap->devicePixelRatioF() : QSize();
        if (!whole(label) || label->height() < picture.height() || label->width() < picture.width()) {
            std::printf("%s %s %d x %d for a picture of %d x %d\n", name, qPrintable(label->objectName()),
                        label->width(), label->height(), picture.width(), picture.height());
            pictures = false;
        }
    }
    if (pictures)
        std::printf("%s PICTURES WHOLE\n", name);
    if (available.contains(wizard.frameGeometry()))
        std::printf("%s ON THE WORK AREA\n", name);
    shoot(QString::fromLatin1(name).replace(QLatin1Char(' '), QLatin1Char('-')));
}

} // namespace

TEST(SetupPagesWhole, PicturesAndBoxesWholeWhereTheyFit)
{
    const auto check = [](const ScaledDesktop& c, const HelperRun& run) {
        ASSERT_EQ(run.exitCode, 0) << run.output.constData();
        const QByteArray& out = run.output;
        for (const char* wizard : {"Tray Setup Wizard", "Tray New Tray Wizard"}) {
            for (const char* verdict : {" PICTURES WHOLE\n", " ON THE WORK AREA\n"})
                EXPECT_TRUE(out.contains(QByteArray(wizard) + verdict)) << wizard << verdict << out.constData();
        }
        for (const char* setup : {"Hood Instrument Setup KQ", "Hood Instrument Setup KQT"}) {
            // Where the whole window fits the work area it does not scroll;
            // where it does not, it scrolls and OK stays in view.
            if (out.contains(QByteArray(setup) + " FITS\n"))
                EXPECT_TRUE(out.contains(QByteArray(setup) + " CALIBRATION WHOLE\n")) << setup << out.constData();
            else
                EXPECT_TRUE(out.contains(QByteArray(setup) + " SCROLLS\n")) << setup << out.constData();
            EXPECT_TRUE(out.contains(QByteArray(setup) + " ON THE WORK AREA\n")) << setup << out.constData();
        }
        // The desktops at 100 % and 150 % have the room.
        if (c.dpi != 120) {
            EXPECT_TRUE(out.contains("Hood Instrument Setup KQ FITS\n")) << out.constData();
            EXPECT_TRUE(out.contains("Hood Instrument Setup KQT FITS\n")) << out.constData();
        }
        if (qEnvironmentVariableIsSet("LUMISTO_SHOW_MEASURES"))
            std::printf("%s", out.constData());
    };
    checkOnScaledDesktops(kScaledDesktops, "SetupPagesWholeHelper.ShowsThePages", kHelperVariable, check);
}

TEST(SetupPagesWholeHelper, ShowsThePages)
{
    if (!qEnvironmentVariableIsSet(kHelperVariable))
        GTEST_SKIP() << "runs as a helper of SetupPagesWhole.PicturesAndBoxesWholeWhereTheyFit";
    initCommonResources();
    initInstrumentResources();
    ScriptedDialogs dialogs;
    // The windows open over the program's main window, as big as the work area.
    QWidget main;
    main.setWindowTitle(QStringLiteral("Lumisto"));
    main.showMaximized();
    shown(&main);

    {
        SimulatedTray tray(false, {1, 3});
        PNVSetupWizard wizard(&tray.imager, &main);
        reportSummary("Tray Setup Wizard", wizard, PNVSetupWizard::SummaryPage);
    }
    {
        SimulatedTray tray(false, {1, 3});
        PNVNewTrayWizard wizard(&tray.imager, PendrelApplication::BlueTray, false, &main);
        reportSummary("Tray New Tray Wizard", wizard, PNVNewTrayWizard::SummaryPage);
    }

    for (const bool isKQ : {true, false}) {
        const char* name = isKQ ? "Hood Instrument Setup KQ" : "Hood Instrument Setup KQT";
        SimulatedHoodImager hood(isKQ);
        InstrumentSetupDialog dialog(&hood.imager, &main, &main);
        dialog.show();
        shown(&dialog);
        const QRect available = dialog.screen()->availableGeometry();
        const QRect frame = dialog.frameGeometry();
        auto* scroller = dialog.findChild<QScrollArea*>(QStringLiteral("contentsScrollArea"));
        ASSERT_NE(scroller, nullptr);
        const QSize natural = scroller->widget()->sizeHint();
        const bool scrolls = scroller->verticalScrollBar()->isVisible();
        // Room for the whole window: its natural height (what the scroll
        // area would need) within the work area, frame included.
        const int over = natural.height() - scroller->viewport()->height();
        std::printf("%s frame %d %d %d %d on %d %d %d %d, contents %d high in %d%s\n", name, frame.x(), frame.y(),
                    frame.width(), frame.height(), available.x(), available.y(), available.width(),
                    available.height(), natural.height(), scroller->viewport()->height(),
                    scrolls ? ", scrolls" : "");
        if (frame.height() + std::max(over, 0) <= available.height())
            std::printf("%s FITS\n", name);
        if (scrolls)
            std::printf("%s SCROLLS\n", name);
        auto* calibration = dialog.findChild<QGroupBox*>(QStringLiteral("calGroupBox"));
        ASSERT_NE(calibration, nullptr);
        if (!scrolls && whole(calibration))
            std::printf("%s CALIBRATION WHOLE\n", name);
        if (available.contains(frame))
            std::printf("%s ON THE WORK AREA\n", name);
        shoot(QString::fromLatin1(name).replace(QLatin1Char(' '), QLatin1Char('-')));
        dialog.hide();
    }
    std::fflush(stdout);
}
