/*
 * Checks the hood's setup dialog and its wizard, on a simulated hood and on one with calibration
 * files. The simulated cases click a reset button and look at the outcome: a refusal message
 * normally, a wizard when developer mode and Shift are both on. Those two switches are global to
 * the dialog code, so a test that sets them must also put them back. The last test walks all the
 * wizard pages it sets, without going through the dialog.
 */
#include "HoodWizardFixtures.h"

#include "wizards/InstrumentSetupDialog.h"

#include "settings/DeveloperMode.h"

#include "ShownDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace
{

const char* const kDateLabels[] = {"focusDateLabel",     "extraFocusDateLabel", "lensFlatDateLabel",
                                   "whiteFlatDateLabel", "orangeFlatDateLabel", "darkDateLabel"};

// Developer mode and a held Shift key for the life of the object.
struct DeveloperShift {
    // The query is kept after the constructor returns, so the lambda holds its own copy of shift.
    explicit DeveloperShift(bool shift)
    {
        DeveloperState state;
        state.mode = true;
        setDeveloperState(state);
        InstrumentSetupDialog::setModifiersQuery(
            [shift] { return shift ? Qt::KeyboardModifiers(Qt::ShiftModifier) : Qt::KeyboardModifiers(); });
    }
    // The developer state goes back to what it was, but the modifiers query is cleared with
    // nullptr, so a query set before this object is not brought back.
    ~DeveloperShift()
    {
        setDeveloperState(mPrevious);
        InstrumentSetupDialog::setModifiersQuery(nullptr);
    }
    // This initializer runs before the constructor body, so it captures the state from before
    // developer mode is switched on. Reading it inside the body after setDeveloperState would save
    // the wrong state.
    DeveloperState mPrevious = developerState();
};

} // namespace

TEST(HoodSetupDialog, SimulatedHoodShowsNoDatesAndRefusesEveryReset)
{
    struct Case {
        bool isKQ;
        const char* button;
        const char* message;
    };
    const Case cases[] = {
        {true, "lensButton", "Focus calibration is unavailable in simulation."},
        {true, "flatButton", "Flat Field calibration is unavailable in simulation."},
        {true, "darkButton", "Dark image calibration is unavailable in simulation."},
        {false, "darkButton", "Bias value calibration is unavailable in simulation."},
    };
    // Imager, message log and dialog are new for each case, which is why exactly one message is
    // expected every time.
    for (const Case& c : cases) {
        SimulatedHoodImager f(c.isKQ);
        InstrumentSetupDialog dialog(&f.imager, nullptr);
        dialog.show();
        for (const char* name : kDateLabels)
            EXPECT_EQ(labelText(&dialog, name), QStringLiteral("N/A")) << name;
        EXPECT_EQ(labelText(&dialog, "darkHeaderLabel"),
                  c.isKQ ? QStringLiteral("Dark Image Correction:") : QStringLiteral("Bias Value Correction"));
        EXPECT_EQ(labelText(&dialog, "serialNumberLabel"), QStringLiteral("VL-SIMULATED"));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("modelLabel"))->font().family(),
                  QStringLiteral("Courier New"));

        dialog.findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
        // A hard stop is needed here, because first() on an empty list is undefined. With no
        // message the test ends instead of crashing.
        ASSERT_EQ(f.dialogs.messages().size(), 1) << c.button;
        EXPECT_EQ(f.dialogs.messages().first().kind, DialogHandler::MessageKind::Information);
        EXPECT_EQ(f.dialogs.messages().first().title, QStringLiteral("Lumisto"));
        EXPECT_EQ(f.dialogs.messages().first().text, QString::fromLatin1(c.message));
        // A refusal is only a message: the count stays at 0 because no wizard was run.
        EXPECT_EQ(f.dialogs.dialogRunCount(), 0);
    }
}

TEST(HoodSetupDialog, OnlyOkClosesItAndAccessoriesGreyTheirLines)
{
    SimulatedHoodImager f;
    InstrumentSetupDialog dialog(&f.imager, nullptr);
    // OK stays in view below the information, which scrolls where the screen is short.
    expectShownDialog(dialog, "Instrument Setup", {"OK"}, true);
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("darkButton"))->isVisible());
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("importButton"))->isVisible());
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("exportButton"))->isVisible());
    auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    EXPECT_EQ(box->buttons().size(), 1);
    EXPECT_NE(box->button(QDialogButtonBox::Ok), nullptr);
    EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("introLabel"))->isVisible());
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);

    auto enabled = [&](const char* name) { return dialog.findChild<QLabel*>(QString::fromLatin1(name))->isEnabled(); };
    EXPECT_FALSE(enabled("extraFocusDateLabel"));
    EXPECT_FALSE(enabled("whiteFlatDateLabel"));
    // The option is set on the imager and the refresh is then called by hand, so this part tests
    // what updateCalibrationDates does. The automatic refresh has its own check in the test with
    // the calibrated hood.
    f.imager.setUseWhiteConversion(true);
    dialog.updateCalibrationDates();
    EXPECT_TRUE(enabled("extraFocusLabel"));
    EXPECT_TRUE(enabled("whiteFlatLabel"));
    // An enabled line still has no date to show on a simulated hood, so greying and the N/A text
    // are independent.
    EXPECT_EQ(labelText(&dialog, "whiteFlatDateLabel"), QStringLiteral("N/A"));
}

TEST(HoodSetupDialog, DeveloperWithShiftRunsTheWizardOnASimulatedHood)
{
    struct Case {
        const char* button;
        QStringList pages;
    };
    const Case cases[] = {
        {"flatButton", {"FlatFieldLensPage", "FlatFieldWhitePage", "FlatFieldOrangePage", "SetupSummaryPage"}},
        {"lensButton", {"LensCalibrationUVPage", "LensCalibrationOffsetPage", "SetupSummaryPage"}},
        {"darkButton", {"DarkImagePage", "SetupSummaryPage"}},
    };
    for (const Case& c : cases) {
        SimulatedHoodImager f;
        // Declared before the dialog, so it is destroyed after it and the dialog lives wholly
        // under developer mode with Shift.
        DeveloperShift shift(true);
        InstrumentSetupDialog dialog(&f.imager, nullptr);
        dialog.show();
        QStringList pages;
        // Starts as true so that the later EXPECT_FALSE also fails if the script never runs.
        bool noteShown = true;
        f.dialogs.work([&](QDialog& shown) {
            // The cast to a reference throws std::bad_cast if the window is not a wizard, so a
            // wrong window cannot pass unnoticed.
            auto& wizard = dynamic_cast<QWizard&>(shown);
            // Page names are collected before walking, so the list holds the pages the wizard was
            // given and not just those visited.
            for (int id : wizard.pageIds())
                pages << QString::fromLatin1(wizard.page(id)->metaObject()->className());
            walkToEnd(wizard);
            noteShown = wizard.currentPage()->findChild<QLabel*>(QStringLiteral("noteLabel"))->isVisible();
            return int(QDialog::Rejected);
        });
        dialog.findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
        EXPECT_EQ(f.dialogs.dialogRunCount(), 1) << c.button;
        EXPECT_EQ(pages, c.pages) << c.button;
        EXPECT_FALSE(noteShown) << c.button;
        EXPECT_TRUE(f.dialogs.messages().isEmpty()) << c.button;
    }

    // Shift alone, outside developer mode, changes nothing.
    SimulatedHoodImager f;
    // The DeveloperShift objects of the loop are gone by now, so developer mode is back to its
    // earlier state and only Shift is held. The click must then give one message and no wizard.
    InstrumentSetupDialog::setModifiersQuery([] { return Qt::KeyboardModifiers(Qt::ShiftModifier); });
    InstrumentSetupDialog dialog(&f.imager, nullptr);
    dialog.findChild<QPushButton*>(QStringLiteral("flatButton"))->click();
    InstrumentSetupDialog::setModifiersQuery(nullptr);
    EXPECT_EQ(f.dialogs.dialogRunCount(), 0);
    EXPECT_EQ(f.dialogs.messages().size(), 1);
}

TEST(HoodSetupDialog, RealHoodShowsItsCalibrationDatesAndFollowsItsOptions)
{
    RealHood f;
    // The focus file is written before initialized() hands over the imager. It is the only
    // calibration written, so the focus line has a date while the dark line stays N/A.
    f.writeFocusCalibration();
    TolvarImager& imager = f.initialized();
    InstrumentSetupDialog dialog(&imager, nullptr);
    dialog.show();
    EXPECT_EQ(labelText(&dialog, "focusDateLabel"), imager.focusCalibrationDate().toString(Qt::TextDate));
    EXPECT_EQ(labelText(&dialog, "darkDateLabel"), QStringLiteral("N/A"));
    EXPECT_EQ(labelText(&dialog, "modelLabel"), QStringLiteral("Tolvar\u2122 KQ+"));
    EXPECT_EQ(labelText(&dialog, "serialNumberLabel"), QStringLiteral("SIMHOOD-1"));

    // Ticking an accessory on the embedded page refreshes the greyed lines at once.
    EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("extraFocusLabel"))->isEnabled());
    // No call to updateCalibrationDates follows: the label must change through the dialog's own
    // reaction to the imager.
    imager.setUseBlueConversion(true);
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("extraFocusLabel"))->isEnabled());
}

TEST(HoodSetupDialog, SmokeEveryWizardPageAndTheDialog)
{
    for (bool isKQ : {true, false}) {
        SimulatedHoodImager f(isKQ);
        f.imager.setUseWhiteConversion(true);
        InstrumentSetupWizard wizard(&f.imager);
        wizard.setPages({0, 1, 2, 3, 7, 4, 5, 6}, false);
        wizard.show();
        // Eight pages are set, so 12 rounds are more than enough. A page that refuses to advance
        // ends the loop instead of hanging it, and the check on the last page id then fails.
        for (int step = 0; step < 12; ++step) {
            QWizardPage* page = wizard.currentPage();
            const QString name = QString::fromLatin1(page->metaObject()->className());
            EXPECT_FALSE(page->title().isEmpty()) << name.toStdString();
            EXPECT_LE(wizard.height(), 740);
            // Both passes would use the same picture names, built from the page class, so only the
            // first one keeps its pictures.
            if (isKQ)
                keepScreenshot(wizard, QStringLiteral("wizard-") + name);
            if (wizard.currentId() == wizard.pageIds().last())
                break;
            wizard.next();
        }
        EXPECT_EQ(wizard.currentId(), wizard.pageIds().last());
    }
    SimulatedHoodImager bias(false);
    InstrumentSetupWizard wizard(&bias.imager);
    wizard.setPages({9, 7}, false);
    wizard.show();
    keepScreenshot(wizard, QStringLiteral("wizard-WizardStartBiasPage"));
    wizard.next();
    EXPECT_EQ(wizard.currentPage()->title(), QStringLiteral("Bias Value Correction"));
    keepScreenshot(wizard, QStringLiteral("wizard-BiasPage"));
}
