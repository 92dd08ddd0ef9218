/*
 * Drives the hood calibration wizard through its own widgets, on simulated hoods, where a start
 * has nothing to acquire, and on a scripted real hood, where it runs the procedure. Answers and
 * dialog handlers are queued before the click that needs them, since that click returns only once
 * the dialog is done; the tests then read the page reached, the summary rows, the messages and the
 * imager's settings. The kinds given to setPages become pages in list order with the summary last,
 * while page ids count from 0 along that list, so a kind and an id are different numbers. The
 * confirmed filter position outlives every wizard, so tests that count prompts forget it first.
 */
#include "HoodWizardFixtures.h"

#include "wizards/HardwarePage.h"
#include "wizards/HoodInstrumentSetup.h"
#include "wizards/InstrumentSetupDialog.h"
#include "wizards/InstrumentSetupPage.h"

#include "protocols/ui/FilterPositionDialog.h"
#include "system/Exception.h"

#include <QCheckBox>
#include <QComboBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

// A page that runs whatever procedure the test hands it.
class ProcedurePage : public InstrumentSetupPage
{
public:
    using InstrumentSetupPage::runProcedure;
};

} // namespace

// Page lists -----------------------------------------------------------------------

TEST(HoodCalibrationWizard, PageListsMakeTheirPagesAndTheSummaryRows)
{
    // The kinds go to setPages as they stand; pageClasses is every page made from them, and rows
    // only the summary lines that carry a title. The two can differ: a page may be made and still
    // have no row.
    struct Case {
        const char* name;
        bool isKQ;
        QList<int> kinds;
        bool hideNote;
        QStringList pageClasses;
        QStringList rows;
    };
    // The order of the list decides, not the number: kind 7, the dark page, stands between 3 and 4
    // in the full set-up. The same kind gives a dark row on a KQ hood and a bias row on the other
    // type. Kind 12 has no page, so only the summary is left.
    const Case cases[] = {
        {"full set-up",
         true,
         {0, 1, 2, 3, 7, 4, 5, 6},
         false,
         {"WizardStartPage", "HardwarePage", "LensCalibrationUVPage", "LensCalibrationOffsetPage", "DarkImagePage",
          "FlatFieldLensPage", "FlatFieldWhitePage", "FlatFieldOrangePage", "SetupSummaryPage"},
         // No accessory is selected, so neither the offset nor the white flat has a row.
         {"Lens Calibration: Not Valid", "Dark Image Correction: Not Valid", "Flat Field Calibration (Lens): Not Valid",
          "Flat Field Calibration (Orange): Not Valid"}},
        {"bias renewal",
         false,
         {9, 7},
         false,
         {"WizardStartBiasPage", "DarkImagePage", "SetupSummaryPage"},
         {"Bias Value Correction: Not Valid"}},
        {"dark from the setup dialog",
         true,
         {7},
         true,
         {"DarkImagePage", "SetupSummaryPage"},
         {"Dark Image Correction: Not Valid"}},
        {"unknown kind", true, {12}, false, {"SetupSummaryPage"}, {}},
    };
    for (const Case& c : cases) {
        SimulatedHoodImager f(c.isKQ);
        InstrumentSetupWizard wizard(&f.imager);
        wizard.setPages(c.kinds, c.hideNote);
        QStringList classes;
        // Class names are read from the meta-object, so the pages can be told apart without
        // including their headers.
        for (int id : wizard.pageIds())
            classes << QString::fromLatin1(wizard.page(id)->metaObject()->className());
        EXPECT_EQ(classes, c.pageClasses) << c.name;

        wizard.show();
        walkToEnd(wizard);
        // The walk gives up after 20 steps, so arrival is checked before the rows are read;
        // otherwise a page that blocks Next would show up as a puzzling difference in the rows.
        ASSERT_EQ(wizard.currentId(), wizard.pageIds().last()) << c.name;
        EXPECT_EQ(summaryRows(wizard), c.rows) << c.name;
        const auto* note = wizard.currentPage()->findChild<QLabel*>(QStringLiteral("noteLabel"));
        // A label counts as visible only when its page and the wizard are too, which is why this
        // waits until the summary is the current page.
        EXPECT_EQ(note->isVisible(), !c.hideNote) << c.name;
        // Only Finish leaves the summary.
        EXPECT_FALSE(wizard.button(QWizard::CancelButton)->isEnabled()) << c.name;
        EXPECT_FALSE(wizard.button(QWizard::BackButton)->isVisible()) << c.name;
        EXPECT_TRUE(f.dialogs.messages().isEmpty()) << c.name;
    }
}

TEST(HoodCalibrationWizard, SelectedAccessoriesAddTheOffsetAndWhiteRows)
{
    SimulatedHoodImager f;
    f.imager.setUseWhiteConversion(true);
    InstrumentSetupWizard wizard(&f.imager);
    // Kind 7 is left out, so the summary must have no dark row, even though the two rows that
    // depend on an accessory are now there.
    wizard.setPages({2, 3, 4, 5, 6}, true);
    wizard.show();
    QStringList visited;
    // Each page is noted before it is left, and the loop stops on the summary without noting it.
    // The bound of 10 keeps a page that will not move on from hanging the test.
    for (int step = 0; step < 10 && wizard.currentId() != wizard.pageIds().last(); ++step) {
        visited << QString::fromLatin1(wizard.currentPage()->metaObject()->className());
        wizard.next();
    }
    EXPECT_EQ(visited, (QStringList{"LensCalibrationUVPage", "LensCalibrationOffsetPage", "FlatFieldLensPage",
                                    "FlatFieldWhitePage", "FlatFieldOrangePage"}));
    EXPECT_EQ(summaryRows(wizard),
              (QStringList{"Lens Calibration: Not Valid", "Lens Calibration (Offset): Not Valid",
                           "Flat Field Calibration (Lens): Not Valid", "Flat Field Calibration (White): Not Valid",
                           "Flat Field Calibration (Orange): Not Valid"}));
}

TEST(HoodCalibrationWizard, InSimulationEveryStartOnlyMovesOnAndEveryRowReadsNotValid)
{
    struct Case {
        bool isKQ;
        QString darkRow;
    };
    const Case cases[] = {{true, "Dark Image Correction"}, {false, "Bias Value Correction"}};
    for (const Case& c : cases) {
        SimulatedHoodImager f(c.isKQ);
        f.imager.setUseWhiteConversion(true);
        InstrumentSetupWizard wizard(&f.imager);
        wizard.setPages({0, 1, 2, 3, 7, 4, 5, 6}, false);
        wizard.show();
        // A position confirmed by an earlier test or case in the same program would suppress the
        // first prompt, and the three handlers queued below would no longer match the prompts.
        FilterPositionDialog::forgetConfirmedPosition();
        // The filter is asked for as on a real hood: position 1, 2, then 1 again.
        for (int i = 0; i < 3; ++i)
            f.dialogs.work([](QDialog&) { return int(QDialog::Accepted); });
        // Two steps pass the start page (id 0) and the hardware page (id 1), so the loop begins on
        // the first page whose start button is to be pressed.
        wizard.next();
        wizard.next();
        QStringList visited;
        while (wizard.currentId() != wizard.pageIds().last() && visited.size() < 10) {
            QWizardPage* page = wizard.currentPage();
            const QString name = QString::fromLatin1(page->metaObject()->className());
            visited << name;
            // Nothing to acquire: the dark or bias page is complete at once,
            // and keeps "Next >" as on a real hood.
            if (name == QLatin1String("DarkImagePage")) {
                EXPECT_EQ(wizard.buttonText(QWizard::NextButton), QStringLiteral("Next >")) << c.isKQ;
                EXPECT_TRUE(wizard.button(QWizard::NextButton)->isEnabled()) << c.isKQ;
            } else {
                EXPECT_EQ(wizard.buttonText(QWizard::NextButton), QStringLiteral("Skip")) << name.toStdString();
            }
            page->findChild<QAbstractButton*>(QStringLiteral("startButton"))->click();
            // Without this a start that stayed on its page would be pressed again and again until
            // the bound, and the failure would not name the page.
            ASSERT_NE(wizard.currentPage(), page) << name.toStdString();
        }
        EXPECT_EQ(visited, (QStringList{"LensCalibrationUVPage", "LensCalibrationOffsetPage", "DarkImagePage",
                                        "FlatFieldLensPage", "FlatFieldWhitePage", "FlatFieldOrangePage"}));
        // Each start only moved the wizard on: no message, only the filter prompts.
        EXPECT_TRUE(f.dialogs.messages().isEmpty()) << c.isKQ;
        // Six starts give three prompts, because only a change of position asks: 1 for the focus
        // pages, 2 for the lens flat, 1 for the white flat, which the orange flat then shares.
        EXPECT_EQ(f.dialogs.dialogRunCount(), 3) << c.isKQ;

        // Going through every page is not enough for a valid row: nothing was acquired, so each
        // one still reads Not Valid.
        EXPECT_EQ(summaryRows(wizard),
                  (QStringList{"Lens Calibration: Not Valid", "Lens Calibration (Offset): Not Valid",
                               c.darkRow + ": Not Valid", "Flat Field Calibration (Lens): Not Valid",
                               "Flat Field Calibration (White): Not Valid",
                               "Flat Field Calibration (Orange): Not Valid"}));
        EXPECT_EQ(labelText(wizard.currentPage(), "noteLabel"),
                  QStringLiteral("Your system is now ready to be used. Any step of the calibration can be reset in "
                                 "'Instrument Setup' in the Edit menu."));
        EXPECT_TRUE(wizard.currentPage()->findChild<QLabel*>(QStringLiteral("noteLabel"))->isVisible());
        // The number in the name keeps the picture of the second case from overwriting that of the
        // first.
        keepScreenshot(wizard, QStringLiteral("HoodWizard-simulated-summary-%1").arg(c.isKQ ? 2 : 3));
    }
}

TEST(HoodCalibrationWizard, TheImagerLayerOpensTheWizardWithItsList)
{
    SimulatedHoodImager f(false);
    QStringList seen;
    f.dialogs.work([&](QDialog& dialog) {
        // The cast is to a reference, so any other kind of dialog throws here instead of passing
        // unnoticed.
        auto& wizard = dynamic_cast<InstrumentSetupWizard&>(dialog);
        EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Instrument Calibration"));
        seen << wizard.currentPage()->title();
        return int(QDialog::Accepted);
    });
    HoodInstrumentSetup setup;
    setup.runCalibrationWizard(&f.imager, {9, 7}, nullptr);
    // The list is filled only inside the handler, so this also proves that the wizard was really
    // opened. The title is that of kind 9, the first in the list.
    EXPECT_EQ(seen, QStringList{"Instrument Bias Calibration Required"});
}

// Leaving -----------------------------------------------------------------------------

TEST(HoodCalibrationWizard, LeavingAnUncalibratedHoodAsksAndNoStays)
{
    SimulatedHoodImager f;
    const std::pair<const char*, std::function<void(InstrumentSetupWizard&)>> exits[] = {
        {"Cancel", [](InstrumentSetupWizard& w) { w.button(QWizard::CancelButton)->click(); }},
        {"close button", [](InstrumentSetupWizard& w) { w.close(); }},
    };
    for (const auto& exit : exits) {
        InstrumentSetupWizard wizard(&f.imager);
        wizard.setPages({0, 1, 7}, false);
        wizard.show();
        // Moves to id 1 first, so that staying on the page can be told from a wizard that started
        // over at id 0.
        wizard.next();
        // Messages from opening the wizard or from the previous way out would upset the count of
        // exactly one below.
        f.dialogs.clear();
        f.dialogs.answer(QMessageBox::No);
        exit.second(wizard);
        ASSERT_EQ(f.dialogs.messages().size(), 1) << exit.first;
        const ScriptedDialogs::Message& asked = f.dialogs.messages().first();
        EXPECT_EQ(asked.title, QStringLiteral("Cancel Calibration")) << exit.first;
        EXPECT_EQ(asked.text, QStringLiteral("Instrument is not calibrated. You will not be able to use the "
                                             "instrument.\n\nDo you want to cancel the calibration?"))
            << exit.first;
        EXPECT_EQ(asked.buttons, QMessageBox::Yes | QMessageBox::No) << exit.first;
        EXPECT_TRUE(wizard.isVisible()) << exit.first;
        EXPECT_EQ(wizard.currentId(), 1) << exit.first;

        // The same exit is taken a second time on the same wizard, which shows that a refusal
        // leaves the way out working and that only Yes closes it.
        f.dialogs.answer(QMessageBox::Yes);
        exit.second(wizard);
        EXPECT_FALSE(wizard.isVisible()) << exit.first;
    }
}

TEST(HoodCalibrationWizard, CalibratedRealHoodClosesAtOnceWithTheLampsOff)
{
    // Each way out starts from a fresh hood and wizard. Finish has to walk to the summary first;
    // the others leave from the first page, and the last one leaves because its procedure fails.
    const std::pair<const char*, std::function<void(InstrumentSetupWizard&)>> exits[] = {
        {"Finish",
         [](InstrumentSetupWizard& w) {
             walkToEnd(w);
             w.button(QWizard::FinishButton)->click();
         }},
        {"Cancel", [](InstrumentSetupWizard& w) { w.button(QWizard::CancelButton)->click(); }},
        {"Escape", [](InstrumentSetupWizard& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close button", [](InstrumentSetupWizard& w) { w.close(); }},
        {"a procedure that throws",
         [](InstrumentSetupWizard& w) {
             // The static cast holds because the test adds its own page before setPages, so that
             // page is the first and is current when the wizard opens.
             auto* page = static_cast<ProcedurePage*>(w.currentPage());
             EXPECT_FALSE(
                 page->runProcedure(nullptr, [](QProgressDialog&) -> bool { throw OstrelNative::IOException(); }));
         }},
    };
    for (const auto& exit : exits) {
        RealHood f;
        // The calibration file has to exist before the hood is initialised, since that is when the
        // lens is loaded from it. With a lens the hood counts as calibrated, and leaving must not
        // ask.
        f.writeFocusCalibration();
        TolvarImager& imager = f.initialized();
        ASSERT_NE(imager.lens(), nullptr);
        InstrumentSetupWizard wizard(&imager);
        wizard.addPage(new ProcedurePage);
        wizard.setPages({}, true);
        wizard.show();
        // Lights the lamps on the device itself after the wizard is shown, so that finding them at
        // 0 afterwards can only be the work of the exit.
        f.hood.setLamps(0x07);
        // Taken after the set-up has done its writing, so the growth checked below means that the
        // exit itself sent something to the controller.
        const std::size_t before = f.factory.script->written.size();

        exit.second(wizard);
        EXPECT_FALSE(wizard.isVisible()) << exit.first;
        EXPECT_EQ(f.hood.lamps(), 0) << exit.first;
        EXPECT_FALSE(f.hood.isImaging()) << exit.first;
        EXPECT_GT(f.factory.script->written.size(), before) << exit.first;
        // The messages need not be empty, as the procedure that throws reports its error; only the
        // question about cancelling must be absent.
        for (const ScriptedDialogs::Message& message : f.dialogs.messages())
            EXPECT_NE(message.title, QStringLiteral("Cancel Calibration")) << exit.first;
    }
}

TEST(HoodCalibrationWizard, AProcedureThatThrowsEndsTheWizardAndSaysWhy)
{
    RealHood f;
    TolvarImager& imager = f.initialized();
    InstrumentSetupWizard wizard(&imager);
    auto* page = new ProcedurePage;
    wizard.addPage(page);
    wizard.setPages({}, true);
    wizard.show();
    // The exception does not reach the caller. runProcedure returns false, the wizard closes, and
    // the last message is a fixed sentence followed by the exception's own text, here "Camera
    // lost".
    EXPECT_FALSE(page->runProcedure(
        nullptr, [](QProgressDialog&) -> bool { throw OstrelNative::Exception(QStringLiteral("Camera lost")); }));
    EXPECT_FALSE(wizard.isVisible());
    ASSERT_FALSE(f.dialogs.messages().isEmpty());
    EXPECT_EQ(f.dialogs.messages().last().kind, DialogHandler::MessageKind::Critical);
    EXPECT_EQ(f.dialogs.messages().last().text, QStringLiteral("An unexpected error has occurred. Camera lost"));
}

TEST(HoodCalibrationWizard, DestroyedWithoutFinishingLeavesTheLampsOff)
{
    RealHood f;
    TolvarImager& imager = f.initialized();
    {
        // This wizard is never shown or closed, so neither a button nor a close event can put the
        // lamps out; going out of scope has to do it.
        InstrumentSetupWizard wizard(&imager);
        wizard.setPages({0}, false);
        f.hood.setLamps(0x05);
    }
    EXPECT_EQ(f.hood.lamps(), 0);
}

TEST(HoodCalibrationWizard, WhileAProcedureRunsTheWizardHoldsStill)
{
    SimulatedHoodImager f;
    InstrumentSetupWizard wizard(&f.imager);
    auto* page = new ProcedurePage;
    // Although the page is its parent, the button lives on the stack. It is declared after the
    // wizard, so it is destroyed first and takes itself off the page; the other way round the page
    // would delete a stack object.
    QPushButton start(QStringLiteral("Start"), page);
    wizard.addPage(page);
    // The extra page behind the test's own gives Next somewhere to go, so the button is enabled
    // before the run and its change during the run means something.
    wizard.setPages({7}, true);
    wizard.show();
    ASSERT_TRUE(wizard.button(QWizard::NextButton)->isEnabled());

    int runs = 0;
    const bool result = page->runProcedure(&start, [&](QProgressDialog& progress) {
        ++runs;
        EXPECT_TRUE(progress.isVisible());
        EXPECT_EQ(progress.windowModality(), Qt::ApplicationModal);
        EXPECT_FALSE(start.isEnabled());
        // A second press while the first runs starts nothing.
        EXPECT_FALSE(page->runProcedure(&start, [&](QProgressDialog&) { return ++runs > 0; }));
        for (QWizard::WizardButton which : {QWizard::BackButton, QWizard::NextButton, QWizard::CancelButton})
            EXPECT_FALSE(wizard.button(which)->isEnabled()) << which;
        // With the buttons disabled, three ways out remain: a direct reject, the window's close
        // and Escape. All are tried while the procedure is still running, and close must report
        // that it was refused.
        wizard.reject();
        EXPECT_FALSE(wizard.close());
        QTest::keyClick(&wizard, Qt::Key_Escape);
        EXPECT_TRUE(wizard.isVisible());
        return true;
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(f.dialogs.messages().isEmpty());
    // The lock ends with the procedure: the start button and Next come back, and success alone
    // does not move this page on.
    EXPECT_TRUE(start.isEnabled());
    EXPECT_TRUE(wizard.button(QWizard::NextButton)->isEnabled());
    EXPECT_TRUE(wizard.isVisible());
}

// Hardware page ----------------------------------------------------------------------

TEST(HoodHardwarePage, WhiteAccessoriesExcludeEachOtherAndFiltersKeepTheirOrder)
{
    SimulatedHoodImager f;
    InstrumentSetupWizard wizard(&f.imager);
    wizard.setPages({1}, true);
    wizard.show();
    QWizardPage* page = wizard.currentPage();
    auto* conversion = page->findChild<QCheckBox*>(QStringLiteral("whiteConversionCheckBox"));
    auto* trans = page->findChild<QCheckBox*>(QStringLiteral("whiteTransCheckBox"));
    auto* blue = page->findChild<QCheckBox*>(QStringLiteral("blueCheckBox"));
    EXPECT_EQ(page->title(), QStringLiteral("Tolvar\u2122 KQ+ Hardware Setup"));

    struct Step {
        QCheckBox* box;
        bool conversion, trans, blue;
    };
    // The conversion screen and the transilluminator push each other out, while blue is
    // independent. Conversion, then blue, gives both on; trans then clears conversion and keeps
    // blue; conversion clears trans again. The last click switches conversion off, and trans does
    // not come back by itself.
    const Step steps[] = {
        {conversion, true, false, false}, {blue, true, false, true},        {trans, false, true, true},
        {conversion, true, false, true},  {conversion, false, false, true},
    };
    for (const Step& step : steps) {
        QTest::mouseClick(step.box, Qt::LeftButton);
        // Both the imager and the boxes are checked after each click, because the box that was not
        // clicked has to follow the imager as well.
        EXPECT_EQ(f.imager.useWhiteConversion(), step.conversion) << step.box->text().toStdString();
        EXPECT_EQ(f.imager.useWhiteTrans(), step.trans) << step.box->text().toStdString();
        EXPECT_EQ(f.imager.useBlueConversion(), step.blue) << step.box->text().toStdString();
        EXPECT_EQ(conversion->isChecked(), step.conversion);
        EXPECT_EQ(trans->isChecked(), step.trans);
        EXPECT_EQ(blue->isChecked(), step.blue);
    }
    EXPECT_TRUE(f.dialogs.messages().isEmpty());

    auto* filters = page->findChild<QComboBox*>(QStringLiteral("filter2ComboBox"));
    QStringList offered;
    for (int i = 0; i < filters->count(); ++i)
        offered << filters->itemText(i);
    EXPECT_EQ(offered, (QStringList{"No Filter", "520/30 Filter", "560/50 Filter", "630/30 Filter"}));
    // Choosing the third entry, "560/50 Filter", stores 2 in the imager at once, without leaving
    // the page.
    filters->setCurrentIndex(2);
    EXPECT_EQ(f.imager.filter2(), 2);
}

TEST(HoodHardwarePage, UnknownSecondFilterShowsNoFilterAndStays)
{
    SimulatedHoodImager f;
    // A stored 1 matches none of the offered filters, although the entry at index 1 is "520/30
    // Filter", so a stored value must not simply be used as an index.
    f.imager.setFilter2(1);
    InstrumentSetupWizard wizard(&f.imager);
    wizard.setPages({1}, true);
    wizard.show();
    auto* filters = wizard.currentPage()->findChild<QComboBox*>(QStringLiteral("filter2ComboBox"));
    EXPECT_EQ(filters->currentText(), QStringLiteral("No Filter"));
    // Showing "No Filter" is display only. If filling the box wrote its selection back, merely
    // opening the page would lose the stored value.
    EXPECT_EQ(f.imager.filter2(), 1);
}

TEST(HoodHardwarePage, InTheSetupDialogARefusedOffsetCalibrationLeavesTheAccessoryOff)
{
    RealHood f;
    f.writeFocusCalibration();
    TolvarImager& imager = f.initialized();
    ASSERT_NE(imager.lens(), nullptr);
    // Only the offset calibration is missing here; the focus calibration is present. That is the
    // state in which switching on a white accessory has to ask first.
    ASSERT_FALSE(imager.extraFocusCalibrated());
    // The hardware page sits in a setup dialog when its parent is one.
    InstrumentSetupDialog dialog(&imager, nullptr);
    auto* page = dialog.findChild<HardwarePage*>(QStringLiteral("hardwareWidget"));
    ASSERT_TRUE(page->inSetupDialog());
    dialog.show();
    for (const char* name : {"whiteConversionCheckBox", "whiteTransCheckBox"}) {
        f.dialogs.clear();
        // The answer is queued before the click, which raises the warning at once. Cancel must
        // undo the tick the click has just set and open no wizard, as the run count of 0 below
        // confirms.
        f.dialogs.answer(QMessageBox::Cancel);
        auto* box = page->findChild<QCheckBox*>(QString::fromLatin1(name));
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_EQ(f.dialogs.messages().size(), 1) << name;
        EXPECT_EQ(f.dialogs.messages().first().text,
                  QStringLiteral("This will make the focus calibration invalid. You must do a focus calibration "
                                 "before continuing."));
        EXPECT_FALSE(box->isChecked()) << name;
    }
    EXPECT_FALSE(imager.useWhiteConversion());
    EXPECT_FALSE(imager.useWhiteTrans());
    EXPECT_EQ(f.dialogs.dialogRunCount(), 0);

    // A calibration wizard left without calibrating: the screen stays off and
    // the transilluminator that stood aside for it comes back.
    imager.setUseWhiteTrans(true);
    // The line above changes the imager behind the page's back, so the page is initialised again
    // to bring its boxes in line before the next click.
    page->initializePage();
    f.dialogs.answer(QMessageBox::Ok);
    // This time the warning is accepted but the wizard it opens is left, so the rollback must undo
    // two changes: the screen that was switched on and the transilluminator that was switched off.
    f.dialogs.work([](QDialog&) { return int(QDialog::Rejected); });
    auto* screen = page->findChild<QCheckBox*>(QStringLiteral("whiteConversionCheckBox"));
    QTest::mouseClick(screen, Qt::LeftButton);
    EXPECT_EQ(f.dialogs.dialogRunCount(), 1);
    EXPECT_FALSE(screen->isChecked());
    EXPECT_FALSE(imager.useWhiteConversion());
    EXPECT_TRUE(imager.useWhiteTrans());
}

// Flat and focus pages -----------------------------------------------------------------

TEST(HoodFlatFieldPages, NextReadsSkipAndSimulatedStartsOnlyMoveOn)
{
    SimulatedHoodImager f;
    f.imager.setUseWhiteConversion(true);
    InstrumentSetupWizard wizard(&f.imager);
    wizard.setPages({4, 5, 6}, true);
    wizard.show();
    FilterPositionDialog::forgetConfirmedPosition();
    // Two handlers serve three starts: the lens flat asks for position 2 and the white flat for
    // position 1, where the orange flat finds the filter already.
    for (int i = 0; i < 2; ++i)
        f.dialogs.work([](QDialog&) { return int(QDialog::Accepted); });
    for (int id = 0; id < 3; ++id) {
        // Checked at the top of each round, so it also proves that the previous start moved on by
        // exactly one page.
        ASSERT_EQ(wizard.currentId(), id);
        QWizardPage* page = wizard.currentPage();
        EXPECT_EQ(wizard.buttonText(QWizard::NextButton), QStringLiteral("Skip")) << id;
        EXPECT_FALSE(page->findChild<QLabel*>(QStringLiteral("caliLabel"))->isVisible()) << id;
        page->findChild<QAbstractButton*>(QStringLiteral("startButton"))->click();
    }
    EXPECT_EQ(wizard.currentId(), 3);
}

TEST(HoodFlatFieldPages, WithoutTheWhiteConversionScreenTheWhitePageIsPassedOver)
{
    SimulatedHoodImager f;
    InstrumentSetupWizard wizard(&f.imager);
    wizard.setPages({4, 5, 6}, true);
    wizard.show();
    wizard.next();
    // One step leads from id 0 to id 2. The white page is still made by setPages; it is the way
    // forward that leaves it out.
    EXPECT_STREQ(wizard.currentPage()->metaObject()->className(), "FlatFieldOrangePage");
}

TEST(HoodLensPages, UVPageOnAnUncalibratedRealHoodWaitsAndBackRestoresNext)
{
    RealHood f;
    TolvarImager& imager = f.initialized();
    // No calibration file was written for this hood, so there is no lens, and the page must not
    // offer to skip what the hood needs.
    ASSERT_EQ(imager.lens(), nullptr);
    InstrumentSetupWizard wizard(&imager);
    wizard.setPages({1, 2, 3}, true);
    wizard.show();
    wizard.next();
    EXPECT_STREQ(wizard.currentPage()->metaObject()->className(), "LensCalibrationUVPage");
    EXPECT_EQ(wizard.buttonText(QWizard::NextButton), QStringLiteral("Next >"));
    EXPECT_FALSE(wizard.button(QWizard::NextButton)->isEnabled());
    // Placing the target happens under the epi white lamps.
    EXPECT_EQ(f.hood.lamps(), OstrelNative::OmbrionDevice::kLampEpiWhite);
    wizard.back();
    EXPECT_EQ(wizard.buttonText(QWizard::NextButton), QStringLiteral("Next >"));
}

TEST(HoodLensPages, OffsetPageNamesTheAccessoryByPriority)
{
    struct Case {
        bool conversion, trans, blue;
        const char* step1;
    };
    // The first case has both the conversion screen and blue switched on, and the blue screen is
    // the one named, so blue goes before the white conversion screen. The other two have a single
    // accessory each.
    const Case cases[] = {
        {true, false, true, "1. Place the QuendaBlue Conversion Screen into its brackets on the UV transilluminator."},
        {false, true, false, "1. Place the White Light Transilluminator on the UV transilluminator."},
        {true, false, false, "1. Place the White Light Conversion Screen on the UV transilluminator."},
    };
    for (const Case& c : cases) {
        SimulatedHoodImager f;
        f.imager.setUseWhiteConversion(c.conversion);
        f.imager.setUseWhiteTrans(c.trans);
        f.imager.setUseBlueConversion(c.blue);
        InstrumentSetupWizard wizard(&f.imager);
        wizard.setPages({2, 3}, true);
        wizard.show();
        EXPECT_EQ(wizard.buttonText(QWizard::NextButton), QStringLiteral("Skip"));
        wizard.next();
        ASSERT_STREQ(wizard.currentPage()->metaObject()->className(), "LensCalibrationOffsetPage");
        EXPECT_EQ(labelText(wizard.currentPage(), "illumination1Label"), QString::fromLatin1(c.step1));
        // The offset page counts as complete before anything is measured, which is what lets Next
        // act as Skip.
        EXPECT_TRUE(wizard.currentPage()->isComplete());
    }
}

TEST(HoodFlatFieldPages, EachPageAsksForItsFilterPositionOnlyWhenItDiffers)
{
    SimulatedHoodImager f;
    f.imager.setUseWhiteConversion(true);
    InstrumentSetupWizard wizard(&f.imager);
    wizard.setPages({4, 5, 6}, true);
    wizard.show();
    FilterPositionDialog::forgetConfirmedPosition();
    QStringList asked;
    // Notes the text of every prompt before accepting it, so the list shows which positions were
    // asked for and in what order, not only how many.
    auto confirm = [&](QDialog& prompt) {
        asked << prompt.findChild<QLabel*>(QStringLiteral("messageLabel"))->text();
        return int(QDialog::Accepted);
    };
    f.dialogs.work(confirm);
    f.dialogs.work(confirm);
    // Lens flat (position 2), white flat (position 1), orange flat (position 1 again: no prompt).
    for (int id = 0; id < 3; ++id)
        wizard.currentPage()->findChild<QAbstractButton*>(QStringLiteral("startButton"))->click();
    EXPECT_EQ(asked, (QStringList{"Please move filter to position 'Filter 2'.",
                                  "Please move filter to position 'Filter 1'."}));
    EXPECT_EQ(wizard.currentId(), 3);

    // A cancelled prompt keeps the page.
    InstrumentSetupWizard again(&f.imager);
    again.setPages({4}, true);
    again.show();
    // The last confirmed position is 1, from the white flat, and the lens flat needs 2, so this
    // start asks again. No handler is left in the queue for it, and the page stays at id 0.
    again.currentPage()->findChild<QAbstractButton*>(QStringLiteral("startButton"))->click();
    EXPECT_EQ(again.currentId(), 0);
    EXPECT_EQ(f.dialogs.dialogRunCount(), 3);
}

// The confirmed position lives as long as the program: a closed wizard does
// not make the next run or wizard ask for a position the user confirmed.
TEST(HoodCalibrationWizard, GoingKeepsTheConfirmedFilterPosition)
{
    SimulatedHoodImager f;
    FilterPositionDialog::forgetConfirmedPosition();
    f.dialogs.work([](QDialog&) { return int(QDialog::Accepted); });
    {
        InstrumentSetupWizard wizard(&f.imager);
        wizard.setPages({6}, true);
        wizard.show();
        wizard.currentPage()->findChild<QAbstractButton*>(QStringLiteral("startButton"))->click();
        EXPECT_EQ(FilterPositionDialog::lastConfirmedPosition(), 1);
    }
    EXPECT_EQ(FilterPositionDialog::lastConfirmedPosition(), 1);
    EXPECT_EQ(f.dialogs.dialogRunCount(), 1);
    // Asks for the position directly, with no wizard around. It must answer true from the
    // remembered 1, and the unchanged count shows that no dialog was opened.
    EXPECT_TRUE(FilterPositionDialog::ensureFilterPosition(1, nullptr));
    EXPECT_EQ(f.dialogs.dialogRunCount(), 1);
}

TEST(HoodLensPages, ASuccessfulFocusRunOpensNextAndMovesOn)
{
    RealHood f(true, testCameraSettings());
    TolvarImager& imager = f.initialized();
    ASSERT_EQ(imager.lens(), nullptr);
    InstrumentSetupWizard wizard(&imager);
    wizard.setPages({2, 3}, true);
    wizard.show();
    // Next is shut because the hood has no lens yet. It is the focus run started below that opens
    // it, and not the act of visiting the page.
    EXPECT_FALSE(wizard.button(QWizard::NextButton)->isEnabled());
    FilterPositionDialog::forgetConfirmedPosition();
    f.dialogs.work([](QDialog&) { return int(QDialog::Accepted); });

    wizard.currentPage()->findChild<QAbstractButton*>(QStringLiteral("startButton"))->click();
    // The lens exists only after the run has succeeded, so this is checked before the message and
    // the page that follow from it.
    ASSERT_NE(imager.lens(), nullptr);
    ASSERT_FALSE(f.dialogs.messages().isEmpty());
    EXPECT_EQ(f.dialogs.messages().last().text,
              QStringLiteral("Please remove the Focus Calibration Target from the imager."));
    // No accessory is selected: the offset page is passed over.
    EXPECT_EQ(wizard.currentId(), 2);
    EXPECT_EQ(summaryRows(wizard), QStringList{"Lens Calibration: Valid"});
    // Going back follows the pages visited, so it returns to the focus page and not to the offset
    // page that was passed over. Next is open there now because the lens is present.
    wizard.back();
    EXPECT_TRUE(wizard.button(QWizard::NextButton)->isEnabled());
}

TEST(HoodDarkPage, TypeThreeHoodPassesByAcquiringItsBias)
{
    RealHood f(false);
    f.writeFocusCalibration();
    TolvarImager& imager = f.initialized();
    // A bias is acquired beforehand, so that the closed Next checked below cannot be put down to a
    // missing one.
    ASSERT_TRUE(imager.createBias(&f.progress));
    InstrumentSetupWizard wizard(&imager);
    wizard.setPages({9, 7}, false);
    wizard.show();
    wizard.next();
    EXPECT_EQ(wizard.currentPage()->title(), QStringLiteral("Bias Value Correction"));
    EXPECT_EQ(wizard.buttonText(QWizard::NextButton), QStringLiteral("Next >"));
    // A bias already held does not open Next: the renewal is the point.
    EXPECT_FALSE(wizard.button(QWizard::NextButton)->isEnabled());
    wizard.currentPage()->findChild<QAbstractButton*>(QStringLiteral("startButton"))->click();
    // Ids 0 and 1 are the bias start page and the bias page, so 2 is the summary: a successful
    // start moves on without a further click.
    EXPECT_EQ(wizard.currentId(), 2);
    EXPECT_EQ(summaryRows(wizard), QStringList{"Bias Value Correction: Valid"});
    EXPECT_TRUE(wizard.currentPage()->findChild<QLabel*>(QStringLiteral("noteLabel"))->isVisible());
}

TEST(HoodHardwarePage, InTheSetupDialogASuccessfulOffsetCalibrationSwitchesTheScreenOn)
{
    RealHood f(true, testCameraSettings());
    f.writeFocusCalibration();
    TolvarImager& imager = f.initialized();
    imager.setUseWhiteTrans(true);
    InstrumentSetupDialog dialog(&imager, nullptr);
    dialog.show();
    int settingsChanges = 0;
    bool optionOnWhileCalibrating = false;
    // Connected only after the transilluminator was switched on and the dialog opened, so that
    // changes made during the set-up are not counted.
    QObject::connect(&imager, &Imager::imagerSettingsChanged, [&] { ++settingsChanges; });
    FilterPositionDialog::forgetConfirmedPosition();
    f.dialogs.answer(QMessageBox::Ok);
    // Handlers are used up in the order they are queued. This one takes the wizard; its click on
    // the start button opens the filter prompt while the wizard is still up, and that prompt takes
    // the second handler queued below.
    f.dialogs.work([&](QDialog& shown) {
        auto& wizard = dynamic_cast<QWizard&>(shown);
        optionOnWhileCalibrating = imager.useWhiteConversion();
        // The offset is measured on the screen being switched on, not on the transilluminator.
        EXPECT_EQ(imager.extraFocusScreen(), 1);
        EXPECT_STREQ(wizard.currentPage()->metaObject()->className(), "LensCalibrationOffsetPage");
        wizard.currentPage()->findChild<QAbstractButton*>(QStringLiteral("startButton"))->click();
        // The wizard goes on to the white flat once the offset is measured. Accepting it here
        // leaves the flat undone, and the screen is still switched on.
        EXPECT_STREQ(wizard.currentPage()->metaObject()->className(), "FlatFieldWhitePage");
        return int(QDialog::Accepted);
    });
    f.dialogs.work([](QDialog&) { return int(QDialog::Accepted); });
    auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("whiteConversionCheckBox"));
    QTest::mouseClick(box, Qt::LeftButton);

    // The flag is copied inside the handler because the option has to be on during the calibration
    // already, which its state after the click could not show.
    EXPECT_TRUE(optionOnWhileCalibrating);
    EXPECT_TRUE(imager.extraFocusCalibrated());
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(imager.useWhiteConversion());
    EXPECT_FALSE(imager.useWhiteTrans());
    EXPECT_FALSE(dialog.findChild<QCheckBox*>(QStringLiteral("whiteTransCheckBox"))->isChecked());
    // Only the final settings reach the listeners: the transilluminator off, the screen on.
    EXPECT_EQ(settingsChanges, 2);
    // The dialog stays open behind the wizard, so its date label must have been refreshed with the
    // new calibration.
    EXPECT_EQ(labelText(&dialog, "extraFocusDateLabel"), imager.extraFocusCalibrationDate().toString(Qt::TextDate));
}
