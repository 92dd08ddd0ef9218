// A main window shown at 1000 x 700 over a temporary home with the start-up
// defaults written, dialogs scripted, and a folder for the scans a test
// writes. Every document still open at the end is closed without saving.
#pragma once

#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "app/MainWindow.h"
#include "settings/FKSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMessageBox>
#include <QTemporaryDir>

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
