// Numbers typed into the tools' fields as a user types them, on the desktop
// the run has (German, English or C): each text is taken as the user meant
// it, or the field shows again what it kept.
#pragma once

#include "TypedCases.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace typedfields {

using typedcases::desktopColumn;
using typedcases::kKept;
using typedcases::TypedCase;

// A decimal field, read in the files' notation first as the tools write it.
constexpr TypedCase kDecimals[] = {
    {"2.5", 2.5, 2.5, 2.5},
    {"2,5", 2.5, kKept, kKept},
    {"0,005", 0.005, kKept, kKept},
    {"0.005", 0.005, 0.005, 0.005},
    // The point is the files' decimal point first, on every desktop.
    {"1.200", 1.2, 1.2, 1.2},
    {"abc", kKept, kKept, kKept},
    {"-", kKept, kKept, kKept},
};

// A whole-number field, grouped only as the user's notation groups.
constexpr TypedCase kWholes[] = {
    {"2.5", kKept, kKept, kKept},
    {"2,5", kKept, kKept, kKept},
    {"0,005", kKept, kKept, kKept},
    {"1.200", 1200.0, kKept, kKept},
    // A desktop set to C groups as English ones do.
    {"1,200", kKept, 1200.0, 1200.0},
    {"40", 40.0, 40.0, 40.0},
    {"abc", kKept, kKept, kKept},
};

// Brings the tab or stacked page that holds field to the front.
inline void showPageOf(QWidget* field)
{
    for (QWidget* w = field; w && w->parentWidget(); w = w->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        if (!stack)
            continue;
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
            tabs->setCurrentWidget(w);
        else
            stack->setCurrentWidget(w);
    }
}

// Types text into field as a user does, over whatever it shows, and leaves
// the field with Tab.
inline void typeAndLeave(QLineEdit* field, const QString& text)
{
    showPageOf(field);
    // A tool's dialog shares activation with the main window beside it, so
    // it counts as active before it is.
    QWidget* window = field->window();
    if (QApplication::activeWindow() != window) {
        field->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }));
    }
    field->setFocus();
    ASSERT_TRUE(field->hasFocus()) << field->objectName().toStdString();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_FALSE(field->hasFocus()) << field->objectName().toStdString();
}

} // namespace typedfields
