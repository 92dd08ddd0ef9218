// A main window shown at 1000 x 700 over a temporary home with the start-up
// defaults written, dialogs scripted, and a folder for the scans a test
// writes. Every document still open at the end is closed without saving.
#pragma once

#include "DesktopFrames.h"
#include "ScanFiles.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "app/MainWindow.h"
#include "settings/FKSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

struct ShownMainWindow
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    MainWindow window;

    ShownMainWindow()
    {
        FKSettings().initDefaults();
        window.resize(1000, 700);
        window.show();
    }
    ~ShownMainWindow()
    {
        for (int i = 0; i < window.documentWindows().size(); ++i)
            dialogs.answer(QMessageBox::No);
        window.mdiArea()->closeAllSubWindows();
    }
    ShownMainWindow(const ShownMainWindow&) = delete;
    ShownMainWindow& operator=(const ShownMainWindow&) = delete;
};

// The main window as the program first starts on a desktop: over a temporary
// home with the start-up defaults written before the window reads them,
// dialogs scripted, at the size and place it takes itself. Every document
// still open at the end is closed without saving.
struct FirstStartMainWindow
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    const bool defaultsWritten = (FKSettings().initDefaults(), true);
    MainWindow window;

    FirstStartMainWindow() = default;
    ~FirstStartMainWindow()
    {
        for (int i = 0; i < window.documentWindows().size(); ++i)
            dialogs.answer(QMessageBox::No);
        window.mdiArea()->closeAllSubWindows();
    }
    FirstStartMainWindow(const FirstStartMainWindow&) = delete;
    FirstStartMainWindow& operator=(const FirstStartMainWindow&) = delete;

    // Shows the window, waits until the window manager has framed it, and
    // opens a gel scan in it (wrap the call in ASSERT_NO_FATAL_FAILURE).
    void showOnAGelScan()
    {
        window.show();
        ASSERT_TRUE(waitForFrame(&window, 60000));
        window.processCommandLineParameters(writeGelScan(dir.path(), QStringLiteral("Gel")));
        ASSERT_NE(window.activeDocumentWindow(), nullptr);
    }
};

// Runs the event loop until `condition` holds; false when a minute passes first.
inline bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 60000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
