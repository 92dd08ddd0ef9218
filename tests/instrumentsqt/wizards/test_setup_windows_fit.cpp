// Every set-up window and wizard page of the instruments opens whole on a
// laptop's work area under a window manager that frames it, its buttons in
// view: 1280 x 800 at 125 % (1024 x 640 logical) and 1366 x 768 at 100 %.
// Each screen is a display of the test's own with a window manager, in a
// fresh process that starts as the program does.
#include "DesktopFrames.h"
#include "HelperTest.h"
#include "HoodWizardFixtures.h"
#include "WizardFixtures.h"

#include "imagers/NimbraImager.h"
#include "wizards/DefaultProtocolSetupDialog.h"
#include "wizards/InstrumentResources.h"
#include "wizards/InstrumentSetupDialog.h"
#include "wizards/InstrumentSetupNMDialog.h"
#include "wizards/InstrumentSetupPNVDialog.h"
#include "wizards/InstrumentSetupWizard.h"
#include "wizards/PNVNewTrayWizard.h"
#include "wizards/PNVSetupWizard.h"
#include "wizards/WorkAreaFit.h"

#include "widgets/CommonResources.h"

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QWizard>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

constexpr char kHelperVariable[] = "LUMISTO_SETUP_FIT_HELPER";

bool insideScrollArea(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* parent = widget->parentWidget(); parent && parent != window; parent = parent->parentWidget()) {
        if (qobject_cast<const QScrollArea*>(parent))
            return true;
    }
    return false;
}

// Prints the window's frame on the work area; "WHOLE" when the frame lies
// on it and every button shown outside a scroll area (OK, Next, Cancel...)
// lies whole within the window and the work area.
void report(const QString& name, QWidget* window)
{
    // A window manager under load may frame a window late: then it is
    // judged with the frame the manager gave the main window.
    (void)QTest::qWaitForWindowExposed(window);
    const bool hasFrame = waitForFrame(window, 10000);
    QApplication::processEvents();
    const QRect available = window->screen()->availableGeometry();
    const QRect frame = hasFrame ? window->frameGeometry()
                                 : window->geometry().marginsAdded(expectedFrameMargins(window));
    std::printf("%s frame %d %d %d %d on %d %d %d %d%s\n", qPrintable(name), frame.x(), frame.y(), frame.width(),
                frame.height(), available.x(), available.y(), available.width(), available.height(),
                hasFrame ? "" : " (frame not yet drawn, as the main window's)");
    // A window that is not on the screen at all is no window in view.
    bool whole = window->isVisible() && window->width() > 1 && window->height() > 1 && available.contains(frame);
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || insideScrollArea(button, window) || button->window() != window)
            continue;
        const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
        if (!window->rect().contains(QRect(button->mapTo(window, QPoint(0, 0)), button->size()))
            || !available.contains(global)) {
            std::printf("%s button \"%s\" out of view\n", qPrintable(name), qPrintable(button->text()));
            whole = false;
        }
    }
    if (whole)
        std::printf("%s WHOLE\n", qPrintable(name));
    // The whole screen as the user sees it, frame and all, when asked for.
    const QString shots = qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        // Drawn, for the picture's sake.
        (void)QTest::qWaitForWindowExposed(window);
        QApplication::processEvents();
        QString file = name;
        file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"),
                           QDir(shots).filePath(QStringLiteral("%1-%2.png").arg(available.width()).arg(file))});
    }
}

// A wizard on each of its pages, walked with Next.
void reportPages(const QString& name, QWizard& wizard)
{
    wizard.show();
    QSet<int> seen;
    // A page that leads back to one seen (a tray's steps again) ends the walk.
    while (!seen.contains(wizard.currentId())) {
        seen.insert(wizard.currentId());
        report(name + QLatin1Char('/') + QString::fromLatin1(wizard.currentPage()->metaObject()->className()),
               &wizard);
        wizard.next();
    }
}

// The windows measured, each named as it is reported.
const char* const kWindows[] = {
    "Hood Instrument Setup KQ",
    "Hood Instrument Setup KQT",
    "Hood Calibration Wizard/WizardStartPage",
    "Hood Calibration Wizard/HardwarePage",
    "Hood Calibration Wizard/LensCalibrationUVPage",
    "Hood Calibration Wizard/LensCalibrationOffsetPage",
    "Hood Calibration Wizard/DarkImagePage",
    "Hood Calibration Wizard/FlatFieldLensPage",
    "Hood Calibration Wizard/FlatFieldWhitePage",
    "Hood Calibration Wizard/FlatFieldOrangePage",
    "Hood Calibration Wizard/SetupSummaryPage",
    "Hood Bias Wizard/WizardStartBiasPage",
    "Tray Instrument Setup",
    "Tray Default Protocol Setup",
    "Tray Setup Wizard/PNVSetupWizardStartPage",
    "Tray New Tray Wizard/PNVSetupNewTrayFoundPage",
    "Nimbra Instrument Setup",
};

} // namespace

TEST(SetupWindowsFit, WholeOnALaptopsWorkAreaWithTheirButtonsInView)
{
    const QList<ScaledDesktop> desktops = {{QSize(1280, 800), 120}, {QSize(1366, 768), 96}};
    const auto check = [](const ScaledDesktop& c, const HelperRun& run) {
        ASSERT_EQ(run.exitCode, 0) << run.output.constData();
        EXPECT_TRUE(run.output.contains("WORK AREA " + QByteArray::number(c.screen.width() * 96 / c.dpi) + " x "
                                        + QByteArray::number(c.screen.height() * 96 / c.dpi) + "\n"))
            << run.output.constData();
        for (const char* window : kWindows)
            EXPECT_TRUE(run.output.contains(QByteArray(window) + " frame ")) << window << "\n" << run.output.constData();
        // Every window and page measured, those past the list too, is whole.
        for (const QByteArray& line : run.output.split('\n')) {
            const int at = line.indexOf(" frame ");
            if (at > 0) {
                EXPECT_TRUE(run.output.contains(line.left(at) + " WHOLE\n")) << line.constData() << "\n"
                                                                              << run.output.constData();
            }
        }
        if (qEnvironmentVariableIsSet("LUMISTO_SHOW_MEASURES"))
            std::printf("%s", run.output.constData());
        printFrames(desktopName(c.screen, c.dpi), run.output);
    };
    checkOnScaledDesktops(desktops, "SetupWindowsFitHelper.ShowsEachWindow", kHelperVariable, check);
}

TEST(SetupWindowsFitHelper, ShowsEachWindow)
{
    if (!qEnvironmentVariableIsSet(kHelperVariable))
        GTEST_SKIP() << "runs as a helper of SetupWindowsFit.WholeOnALaptopsWorkAreaWithTheirButtonsInView";
    initCommonResources();
    initInstrumentResources();
    // Boxes a page may raise are answered, as a user would.
    ScriptedDialogs dialogs;
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    std::printf("WORK AREA %d x %d\n", work.width(), work.height());
    // The windows open over the program's main window, as big as the work area.
    QWidget main;
    main.setWindowTitle(QStringLiteral("Lumisto"));
    main.showMaximized();
    ASSERT_TRUE(waitForFrame(&main, 10000));

    for (const bool isKQ : {true, false}) {
        SimulatedHoodImager hood(isKQ);
        InstrumentSetupDialog dialog(&hood.imager, &main, &main);
        dialog.show();
        report(isKQ ? QStringLiteral("Hood Instrument Setup KQ") : QStringLiteral("Hood Instrument Setup KQT"), &dialog);
        // OK leaves the whole window on the screen, scrolled or not.
        dialog.hide();
    }
    {
        SimulatedHoodImager hood;
        // With the white screen, the wizard has its white flat field page too.
        hood.imager.setUseWhiteConversion(true);
        InstrumentSetupWizard wizard(&hood.imager, &main);
        wizard.setPages({0, 1, 2, 3, 7, 4, 5, 6}, false);
        reportPages(QStringLiteral("Hood Calibration Wizard"), wizard);
    }
    {
        SimulatedHoodImager hood(false);
        InstrumentSetupWizard wizard(&hood.imager, &main);
        wizard.setPages({9, 7}, false);
        reportPages(QStringLiteral("Hood Bias Wizard"), wizard);
    }
    {
        SimulatedTray tray(false, {1, 3});
        InstrumentSetupPNVDialog dialog(&tray.imager, &main);
        dialog.show();
        report(QStringLiteral("Tray Instrument Setup"), &dialog);
        dialog.hide();
        DefaultProtocolSetupDialog defaults(&tray.imager, &main);
        defaults.show();
        report(QStringLiteral("Tray Default Protocol Setup"), &defaults);
        defaults.hide();
    }
    {
        SimulatedTray tray(false);
        PNVSetupWizard wizard(&tray.imager, &main);
        reportPages(QStringLiteral("Tray Setup Wizard"), wizard);
    }
    {
        SimulatedTray tray(false);
        PNVNewTrayWizard wizard(&tray.imager, PendrelApplication::BlueTray, false, &main);
        reportPages(QStringLiteral("Tray New Tray Wizard"), wizard);
    }
    {
        TemporaryHome home;
        NimbraImager imager;
        InstrumentSetupNMDialog dialog(&imager, &main, &main);
        dialog.show();
        report(QStringLiteral("Nimbra Instrument Setup"), &dialog);
    }
}
