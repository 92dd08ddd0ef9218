// The "?" pictures of the hood hardware page: a pop-up that any click, its
// Close button or Escape closes, and that opens wholly on the screen.
#include "HoodWizardFixtures.h"

#include "wizards/HardwareWhatsThisDialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

// Way and button advance together, so each of the four ways is tried on a different button: the
// click on the picture on whiteConvToolButton, Escape on filterToolButton.
TEST(HoodHardwarePage, QuestionMarkPictureClosesWithAClickItsButtonOrEscape)
{
    SimulatedHoodImager f;
    InstrumentSetupWizard wizard(&f.imager);
    wizard.setPages({1}, true);
    wizard.show();
    QWizardPage* page = wizard.currentPage();

    const struct
    {
        const char* way;
        std::function<void(QDialog& tip)> close;
    } ways[] = {
        {"a click on the picture",
         [](QDialog& tip) { QTest::mouseClick(&tip, Qt::LeftButton, Qt::NoModifier, tip.rect().center()); }},
        {"its Close button",
         [](QDialog& tip) {
             auto* buttons = tip.findChild<QDialogButtonBox*>();
             // An ASSERT leaves only this lambda, not the test; the caller still goes on to read
             // whether the tip has closed.
             ASSERT_NE(buttons, nullptr);
             ASSERT_NE(buttons->button(QDialogButtonBox::Close), nullptr);
             EXPECT_TRUE(buttons->button(QDialogButtonBox::Close)->isVisible());
             QTest::mouseClick(buttons->button(QDialogButtonBox::Close), Qt::LeftButton);
         }},
        {"a click outside it, on the wizard",
         [&wizard](QDialog& tip) {
             // Through the window system, as a real click comes: the pop-up sees it first.
             QPoint outside = wizard.mapFromGlobal(tip.geometry().bottomRight() + QPoint(5, 5));
             // The first point lies five pixels beyond the tip's bottom right corner. If the tip
             // reaches the wizard's edge, that point misses the wizard, so the one beyond the top
             // left corner is used instead.
             if (!wizard.rect().contains(outside))
                 outside = wizard.mapFromGlobal(tip.geometry().topLeft() - QPoint(5, 5));
             QTest::mouseClick(wizard.windowHandle(), Qt::LeftButton, Qt::NoModifier, outside);
         }},
        {"Escape", [](QDialog& tip) { QTest::keyClick(&tip, Qt::Key_Escape); }},
    };
    const char* buttons[] = {"whiteConvToolButton", "whiteTransToolButton", "blueToolButton", "filterToolButton"};
    int kind = 0;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        auto* button = page->findChild<QToolButton*>(QString::fromLatin1(buttons[kind++ % 4]));
        ASSERT_NE(button, nullptr);
        bool closed = false;
        // Queued before the button is pressed, because the tip opens, is closed and returns all
        // within that one click.
        f.dialogs.work([&](QDialog& tip) {
            EXPECT_NE(qobject_cast<HardwareWhatsThisDialog*>(&tip), nullptr);
            EXPECT_TRUE(tip.isVisible());
            way.close(tip);
            QApplication::processEvents();
            closed = !tip.isVisible();
            return tip.result();
        });
        // The fixture serves all four ways and its count keeps growing, so each round compares
        // with the count just before its own click.
        const int runs = f.dialogs.dialogRunCount();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(f.dialogs.dialogRunCount(), runs + 1);
        EXPECT_TRUE(closed);
    }
}

TEST(HoodHardwarePage, QuestionMarkPictureOpensWhollyOnTheScreen)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The corners are the hard cases: bottomRight is the last pixel inside the area, so a tip
    // whose corner stayed there would hang off the screen and has to be moved back.
    for (const QPoint& cursor : {available.topLeft(), available.bottomRight(), available.center()}) {
        // Counts through the enumerators as plain integers, so it covers every picture only while
        // their values stay consecutive between these two.
        for (int kind = HardwareWhatsThisDialog::WhiteConversionScreen; kind <= HardwareWhatsThisDialog::OptionalFilters;
             ++kind) {
            HardwareWhatsThisDialog tip(kind);
            tip.placeAt(cursor);
            EXPECT_TRUE(available.contains(tip.geometry())) << kind << " at " << cursor.x() << "," << cursor.y();
            // Where it fits, its corner is at the cursor.
            if (cursor == available.topLeft())
                EXPECT_EQ(tip.pos(), cursor);
        }
    }
}
