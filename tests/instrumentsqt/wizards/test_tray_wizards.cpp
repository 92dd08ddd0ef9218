/*
 * Walks the tray setup wizard and the new tray wizard through their pages on a simulated or
 * scripted imager and checks titles, buttons, message boxes and the tray record. The imager's
 * settings are shared by wizard and test, so they show whether a set-up was kept or undone. An
 * answer for a message box must be queued before the call that raises it, because the box is
 * answered inside that call. The pages watch the imager on a poll timer, and the tests deliver its
 * ticks by hand, so tray and door can be changed between two polls.
 */
#include "ScriptedDialogs.h"
#include "WizardFixtures.h"

#include "wizards/InstrumentResources.h"
#include "wizards/PNVNewTrayWizard.h"
#include "wizards/PNVSetupTrayInitializationPage.h"
#include "wizards/PNVSetupTrayInsertPage.h"
#include "wizards/PNVSetupTraySummaryPage.h"
#include "wizards/PNVSetupWizard.h"

#include "system/Exception.h"
#include "widgets/CommonResources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The trade mark sign is given by its code point, which keeps the source plain ASCII.
const QString kImager = QStringLiteral("Tolvar%1 VM").arg(QChar(0x2122));

QString nextText(QWizard& wizard)
{
    return wizard.button(QWizard::NextButton)->text();
}

// The widget is drawn in every run, so painting is exercised even when no picture is wanted; only
// the saving depends on the variable.
void savePicture(QWidget& widget, const QString& name)
{
    // Lets pending layout and paint events run first, or the picture could show the page half
    // arranged.
    QApplication::processEvents();
    const QImage shot = widget.grab().toImage();
    EXPECT_FALSE(shot.isNull()) << name.toStdString();
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(name + QStringLiteral(".png")));
}

// Called at the start of a test, before any wizard and its pages are built.
void setUpResources()
{
    initCommonResources();
    initInstrumentResources();
}

const QString kAllSkipped = QStringLiteral(
    "You've skipped initialization of all trays. A tray must be initialized prior to using it. You may insert a "
    "tray at a later time which will start tray initialization, but it's recommended that you initialize your "
    "trays at this time.\n\nWould you like to initialize your trays at this time?");

// The labels are found by object name, the tray's key followed by a suffix, for example White
// Tray:traySummaryLabel. A missing label gives null, which the caller has to check.
QLabel* summaryLabel(QWidget* summary, const QString& key, const char* suffix)
{
    return summary->findChild<QLabel*>(key + QLatin1String(suffix));
}

// The trays whose summary row reads "ready to use", with name and picture
// enabled; any other row must be greyed out with an empty summary.
QList<int> readyRows(QWidget* summary)
{
    QList<int> ready;
    for (int t : PendrelImager::trayTypes()) {
        const QString key = QString::fromStdString(PendrelApplication::trayTypeKey(t));
        QLabel* name = summaryLabel(summary, key, ":trayNameLabel");
        QLabel* icon = summaryLabel(summary, key, ":trayIconLabel");
        QLabel* state = summaryLabel(summary, key, ":traySummaryLabel");
        if (!name || !icon || !state) {
            // A missing row fails the test but the loop goes on, so one run names every tray
            // without a row.
            ADD_FAILURE() << "no row for tray " << t;
            continue;
        }
        const bool readyText = state->text() == QStringLiteral("ready to use");
        // Ties the look of the row to its text: name and picture are enabled exactly when the text
        // says ready, so a caller needs to compare just the returned numbers.
        EXPECT_EQ(name->isEnabled(), readyText) << t;
        EXPECT_EQ(icon->isEnabled(), readyText) << t;
        EXPECT_TRUE(readyText || state->text().isEmpty()) << t;
        if (readyText)
            ready << t;
    }
    return ready;
}

} // namespace

TEST(PNVSetupWizard, NumbersItsStepsAndOffersARestartWhenEveryTrayWasSkipped)
{
    setUpResources();
    SimulatedTray tray(false);
    ScriptedDialogs dialogs;
    PNVSetupWizard wizard(&tray.imager, nullptr);
    QSignalSpy finished(&wizard, &QDialog::finished);
    wizard.show();
    // The eleven steps are the start page, the dark image, an insert and an initialization page
    // for each of four trays, and the summary: 1 + 1 + 4 x 2 + 1.
    const auto title = [](int step) { return QStringLiteral("%1 Setup Wizard - Step %2/11").arg(kImager).arg(step); };

    EXPECT_EQ(wizard.currentId(), 1);
    EXPECT_EQ(wizard.windowTitle(), title(1));
    savePicture(wizard, QStringLiteral("PNVSetupWizard-start"));
    wizard.next();
    EXPECT_EQ(wizard.windowTitle(), title(2));
    // The simulated imager needs no dark image before the trays.
    EXPECT_TRUE(wizard.button(QWizard::NextButton)->isEnabled());
    savePicture(wizard, QStringLiteral("PNVSetupWizard-dark"));
    wizard.next();
    for (int t = 0; t < 4; ++t) {
        // A skip jumps over the tray's initialization page, so both the id and the step grow by
        // two: ids 4, 6, 8, 10 carry steps 3, 5, 7, 9.
        EXPECT_EQ(wizard.currentId(), 4 + 2 * t);
        EXPECT_EQ(wizard.windowTitle(), title(3 + 2 * t));
        EXPECT_EQ(nextText(wizard), QStringLiteral("Skip"));
        EXPECT_FALSE(wizard.button(QWizard::BackButton)->isVisible());
        if (t == 0)
            savePicture(wizard, QStringLiteral("PNVSetupWizard-insert"));
        // The fourth skip shows the summary, which offers to start over: No.
        if (t == 3)
            dialogs.answer(QMessageBox::No);
        // For the last tray this call shows the summary and raises its question before it returns,
        // so the answer has to be queued by now.
        wizard.next();
    }
    EXPECT_EQ(wizard.currentId(), int(PNVSetupWizard::SummaryPage));
    EXPECT_EQ(wizard.windowTitle(), title(11));
    // One message after the whole walk also proves that none of the skips asked anything.
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.lastText(), kAllSkipped);
    EXPECT_EQ(int(dialogs.messages().last().buttons), int(QMessageBox::Yes | QMessageBox::No));
    EXPECT_EQ(dialogs.messages().last().defaultButton, QMessageBox::Yes);
    // Every row greyed out, none ready to use.
    EXPECT_EQ(readyRows(wizard.summaryPage()), QList<int>());
    for (int t : PendrelImager::trayTypes()) {
        const QString key = QString::fromStdString(PendrelApplication::trayTypeKey(t));
        ASSERT_NE(summaryLabel(wizard.summaryPage(), key, ":trayNameLabel"), nullptr) << t;
        EXPECT_FALSE(summaryLabel(wizard.summaryPage(), key, ":trayNameLabel")->isEnabled()) << t;
        EXPECT_FALSE(summaryLabel(wizard.summaryPage(), key, ":trayIconLabel")->isEnabled()) << t;
    }
    // With no tray ready there is nothing to run a protocol on, so the option is disabled and the
    // wizard reports false.
    EXPECT_FALSE(wizard.summaryPage()->isRunProtocolOptionEnabled());
    EXPECT_FALSE(wizard.runProtocolOnCompletion());
    EXPECT_FALSE(wizard.button(QWizard::CancelButton)->isVisible());
    savePicture(wizard, QStringLiteral("PNVSetupWizard-summary"));

    // Asked again on the next visit; Yes starts over at the first tray, the
    // dark image step kept behind.
    wizard.restart();
    // Two steps pass the start page and the dark image, and the loop then skips the four trays. No
    // answer is queued this time; the walk goes on as with Yes, the default button of the box.
    wizard.next();
    wizard.next();
    for (int t = 0; t < 4; ++t)
        wizard.next();
    EXPECT_EQ(dialogs.messages().size(), 2);
    // Back on the first insert page with step 3 in the title, not on the start page or the dark
    // image.
    EXPECT_EQ(wizard.currentId(), PNVSetupWizard::insertPageId(0));
    EXPECT_EQ(wizard.windowTitle(), title(3));
    // Neither answer closed the wizard.
    EXPECT_TRUE(finished.isEmpty());
}

TEST(PNVSetupWizard, TheSummaryFollowsTheImagersTrayRecordWithOrWithoutTheSimulatorWindow)
{
    setUpResources();
    // The first three values after the name set up the simulated tray: whether it has the
    // simulator window, which trays start as initialised, and whether it uses the program's own
    // record. The last is the list of rows that must read ready.
    struct Case
    {
        const char* name;
        bool window;
        std::initializer_list<int> initialised;
        bool programsRecord;
        QList<int> ready;
    };
    const Case cases[] = {
        // The program's simulated imager without its window counts every tray
        // as initialised: each one is ready, whatever was skipped.
        {"program's record, no window", false, {}, true, {0, 1, 2, 3}},
        {"window, two trays initialised", true, {0, 3}, false, {0, 3}},
        {"window, no tray initialised", true, {}, false, {}},
    };
    for (const Case& c : cases) {
        SimulatedTray tray(c.window, c.initialised, c.programsRecord);
        ScriptedDialogs dialogs;
        PNVSetupWizard wizard(&tray.imager, nullptr);
        wizard.show();
        // Queued in every case but used only where no tray is ready, since the summary asks
        // nothing otherwise.
        dialogs.answer(QMessageBox::No);
        // Start, dark image, then every tray skipped.
        for (int step = 0; step < 6; ++step)
            wizard.next();
        // Six steps lead from the start page to the summary: one off the start page, one off the
        // dark image and four skips.
        ASSERT_EQ(wizard.currentId(), int(PNVSetupWizard::SummaryPage)) << c.name;
        EXPECT_EQ(readyRows(wizard.summaryPage()), c.ready) << c.name;
        // One ready tray is enough to offer the protocol run, and the box for it is then ticked
        // from the start.
        const bool any = !c.ready.isEmpty();
        EXPECT_EQ(wizard.summaryPage()->isRunProtocolOptionEnabled(), any) << c.name;
        EXPECT_EQ(wizard.runProtocolOnCompletion(), any) << c.name;
        if (any) {
            EXPECT_TRUE(dialogs.messages().isEmpty()) << c.name;
            EXPECT_TRUE(wizard.summaryPage()->isRunProtocolOptionTicked()) << c.name;
        } else {
            ASSERT_EQ(dialogs.messages().size(), 1) << c.name;
            EXPECT_EQ(dialogs.lastText(), kAllSkipped) << c.name;
            // After No the user stays on the summary.
            EXPECT_EQ(wizard.currentId(), int(PNVSetupWizard::SummaryPage)) << c.name;
        }
        if (c.programsRecord)
            savePicture(wizard, QStringLiteral("PNVSetupWizard-summary-simulated"));
    }
}

TEST(PNVSetupWizard, ACancelConfirmedDuringTheDarkImageEndsTheWizardOnlyAfterTheAcquisitionReturned)
{
    setUpResources();
    // Two trays start as initialised, so the undoing at the end has something to remove.
    SimulatedTray tray(false, {0, 2});
    ScriptedDialogs dialogs;
    PNVSetupWizard wizard(&tray.imager, nullptr);
    QSignalSpy finished(&wizard, &QDialog::finished);
    wizard.show();
    wizard.next();
    ASSERT_EQ(wizard.currentId(), int(PNVSetupWizard::DarkImagePage));

    // Both start with values the checks below reject, so the test fails if the timer's function
    // did not run.
    bool visibleAfterCancel = true;
    int endsDuringAcquisition = -1;
    dialogs.answer(QMessageBox::Yes);
    // Delivered by the progress inside the acquisition.
    QTimer::singleShot(0, &wizard, [&] {
        // The acquisition is still on the call stack here. The wizard may hide at once, but it
        // must not report its end yet: a caller that destroys it on finished would take the page
        // away under the running code.
        wizard.reject();
        visibleAfterCancel = wizard.isVisible();
        endsDuringAcquisition = finished.size();
    });
    // The click returns when the acquisition is over, and the timer set above fires during it.
    wizard.currentPage()->findChild<QPushButton*>(QStringLiteral("startButton"))->click();

    EXPECT_FALSE(visibleAfterCancel);
    // No end was reported inside the acquisition, and exactly one has been by the time the click
    // returned.
    EXPECT_EQ(endsDuringAcquisition, 0);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.front().front().toInt(), int(QDialog::Rejected));
    EXPECT_EQ(dialogs.lastText(),
              QStringLiteral("Closing this wizard deletes all your setup information.\n\n Do you want to close the wizard?"));
    // The acquisition stopped at the cancel, and the set-up was undone.
    EXPECT_LT(tray.clock.slept(), std::chrono::milliseconds(10000));
    // The dark image broken off is not kept, and the trays initialised beforehand are forgotten as
    // well.
    EXPECT_FALSE(tray.imager.hasDarkImage());
    EXPECT_FALSE(tray.settings.anyTrayAvailable());
    EXPECT_FALSE(wizard.runProtocolOnCompletion());
}

// The counterpart of the confirmed cancel: after No, reject() must leave the window open, report
// no end and keep the tray record.
TEST(PNVSetupWizard, CancelAnsweredNoKeepsTheWizardAndTheSetUp)
{
    setUpResources();
    SimulatedTray tray(false, {1});
    ScriptedDialogs dialogs;
    PNVSetupWizard wizard(&tray.imager, nullptr);
    QSignalSpy finished(&wizard, &QDialog::finished);
    wizard.show();
    dialogs.answer(QMessageBox::No);
    wizard.reject();
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(tray.settings.isTrayAvailable(1));
}

TEST(PNVSetupWizard, AnInstrumentErrorEndsTheWizardAndUndoesTheSetUp)
{
    setUpResources();
    struct Case
    {
        QString message;
        QString shown;
    };
    // An empty message falls back to the advice about power and cables; a message of its own takes
    // the place of that advice after the same first sentence.
    const Case cases[] = {
        {QString(), QStringLiteral("An unexpected error has occurred. Check instrument power and cable connections.")},
        {QStringLiteral("Lamp fault."), QStringLiteral("An unexpected error has occurred. Lamp fault.")},
    };
    for (const Case& c : cases) {
        SimulatedTray tray(false, {0, 3});
        ScriptedDialogs dialogs;
        PNVSetupWizard wizard(&tray.imager, nullptr);
        QSignalSpy finished(&wizard, &QDialog::finished);
        wizard.show();
        OstrelNative::Exception error(c.message);
        wizard.onTerminateWizard(error, nullptr);
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_EQ(dialogs.messages().front().kind, DialogHandler::MessageKind::Critical);
        EXPECT_EQ(dialogs.lastText(), c.shown);
        // Trays 0 and 3 were initialised before the error, and both are gone after it.
        EXPECT_FALSE(tray.settings.anyTrayAvailable());
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(finished.front().front().toInt(), int(QDialog::Rejected));
        EXPECT_FALSE(wizard.runProtocolOnCompletion());
    }

    // The same road from a page: the controller stops answering while the
    // insert page waits for its tray.
    ScriptedTray tray;
    // Set up in advance so that its removal can be seen at the end.
    tray.settings.setTrayAvailable(2);
    ScriptedDialogs dialogs;
    PNVSetupWizard wizard(tray.imager.get(), nullptr);
    QSignalSpy finished(&wizard, &QDialog::finished);
    wizard.show();
    // restart() goes to the start id, so the walk opens straight on the first insert page, without
    // the start page and the dark image.
    wizard.setStartId(PNVSetupWizard::insertPageId(0));
    wizard.restart();
    // Set once the page is up, so the failure comes from the poll and not from opening the page.
    tray.controller->gone = true;
    auto* insert = qobject_cast<PNVSetupTrayInsertPage*>(wizard.currentPage());
    ASSERT_NE(insert, nullptr);
    // Delivers one tick of the page's own timer; the time-out raised in it has to reach the
    // wizard's error handling and not escape to the test.
    firePoll(insert, insert->pollTimerId());
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("An unexpected error has occurred. Communication time-out."));
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(tray.settings.isTrayAvailable(2));
}

TEST(PNVSetupWizard, TheInsertPageWaitsForItsOwnTrayAndTheInitialisationRunsWithTheDoorClosed)
{
    setUpResources();
    SimulatedTray tray(true);
    ScriptedDialogs dialogs;
    PNVSetupWizard wizard(&tray.imager, nullptr);
    wizard.show();
    wizard.setStartId(PNVSetupWizard::insertPageId(0));
    wizard.restart();
    auto* insert = qobject_cast<PNVSetupTrayInsertPage*>(wizard.currentPage());
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(insert->title(), QStringLiteral("Insert UV Tray (Part No. %1)").arg(PendrelApplication::trayPartNumber(0)));

    // A wrong tray is named in the warning and the page stays, as each insert page accepts its own
    // tray alone.
    tray.simulator.tray = PendrelApplication::BlueTray;
    firePoll(insert, insert->pollTimerId());
    EXPECT_EQ(insert->warningText(), QStringLiteral("Remove Blue Tray"));
    EXPECT_EQ(wizard.currentId(), PNVSetupWizard::insertPageId(0));

    tray.simulator.tray = PendrelApplication::UVTray;
    tray.simulator.doorOpen = true;
    // The right tray moves the wizard on even with the door open; waiting for the door is left to
    // the initialization page.
    firePoll(insert, insert->pollTimerId());
    auto* init = qobject_cast<PNVSetupTrayInitializationPage*>(wizard.currentPage());
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("%1 Setup Wizard - Step 4/11").arg(kImager));
    firePoll(init, init->pollTimerId());
    EXPECT_EQ(init->statusText(), QStringLiteral("Close the tray door to start initializing the tray"));
    // Next stays disabled until the tray is initialised, so the user cannot pass the page while
    // the door is open.
    EXPECT_FALSE(wizard.button(QWizard::NextButton)->isEnabled());

    // Taken out while the page waits for the door: back to its insert page.
    tray.simulator.tray = 4;
    // The trays are numbered 0 to 3, so 4 stands for an empty instrument.
    firePoll(init, init->pollTimerId());
    EXPECT_EQ(wizard.currentId(), PNVSetupWizard::insertPageId(0));

    tray.simulator.tray = PendrelApplication::UVTray;
    tray.simulator.doorOpen = false;
    firePoll(insert, insert->pollTimerId());
    // The wizard returns to the same page object, so the pointer taken earlier is still good for
    // the polls below.
    ASSERT_EQ(wizard.currentPage(), init);
    // With the door closed a single poll runs the initialisation to its end, and the checks can
    // follow directly.
    firePoll(init, init->pollTimerId());
    EXPECT_TRUE(tray.settings.isTrayAvailable(PendrelApplication::UVTray));
    EXPECT_EQ(init->title(), QStringLiteral("UV Tray Found and Initialized"));
    EXPECT_TRUE(init->applicationsText().startsWith(QStringLiteral("You can run the following applications")));
    EXPECT_TRUE(wizard.button(QWizard::NextButton)->isEnabled());
    savePicture(wizard, QStringLiteral("PNVSetupWizard-initialized"));
}

TEST(PNVSetupWizard, AFailedInitialisationOffersARetryAndCancelSkipsTheTray)
{
    setUpResources();
    ScriptedTray tray;
    // No flat data in the controller: the UV Tray that is in cannot be initialised.
    tray.controller->subFlat.clear();
    ScriptedDialogs dialogs;
    PNVSetupWizard wizard(tray.imager.get(), nullptr);
    wizard.show();
    // The initialization page has the id after its tray's insert page, so the walk starts there
    // with the tray already in.
    wizard.setStartId(PNVSetupWizard::insertPageId(0) + 1);
    wizard.restart();
    auto* init = qobject_cast<PNVSetupTrayInitializationPage*>(wizard.currentPage());
    ASSERT_NE(init, nullptr);
    // Retry leaves the cause in place, so the next poll fails in the same way and asks again.
    dialogs.answer(QMessageBox::Retry);
    firePoll(init, init->pollTimerId());
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("The tray was not initialized.\nClick Retry or Cancel to skip this tray."));
    EXPECT_EQ(dialogs.messages().front().buttons, QMessageBox::Retry | QMessageBox::Cancel);
    // The timer must still run after Retry, because the new attempt comes from its next tick.
    EXPECT_NE(init->pollTimerId(), -1);
    EXPECT_FALSE(wizard.button(QWizard::NextButton)->isEnabled());

    dialogs.answer(QMessageBox::Cancel);
    firePoll(init, init->pollTimerId());
    EXPECT_EQ(dialogs.messages().size(), 2);
    // Cancel skips this tray alone: the wizard goes on to the next tray's insert page and stays
    // open.
    EXPECT_EQ(wizard.currentId(), PNVSetupWizard::insertPageId(1));
    EXPECT_FALSE(tray.settings.isTrayAvailable(PendrelApplication::UVTray));
}

TEST(PNVNewTrayWizard, CountsItsStepsAndACancelForgetsTheInitialisedTray)
{
    setUpResources();
    for (bool withoutSummary : {false, true}) {
        SimulatedTray tray(true);
        tray.simulator.tray = PendrelApplication::BlueTray;
        ScriptedDialogs dialogs;
        PNVNewTrayWizard wizard(&tray.imager, PendrelApplication::BlueTray, withoutSummary, nullptr);
        QSignalSpy finished(&wizard, &QDialog::finished);
        wizard.show();
        // Found page, initialization and summary make three steps; without the summary the title
        // must count to two.
        const int steps = withoutSummary ? 2 : 3;
        const auto title = [&](int step) {
            return QStringLiteral("%1 New Tray Found Wizard - Step %2/%3").arg(kImager).arg(step).arg(steps);
        };
        EXPECT_EQ(wizard.windowTitle(), title(1));
        EXPECT_EQ(wizard.currentPage()->title(),
                  QStringLiteral("New Blue Tray Found (Part No. %1)").arg(PendrelApplication::trayPartNumber(2)));
        if (!withoutSummary)
            savePicture(wizard, QStringLiteral("PNVNewTrayWizard-found"));
        wizard.next();
        EXPECT_EQ(wizard.windowTitle(), title(2));
        auto* init = qobject_cast<PNVSetupTrayInitializationPage*>(wizard.currentPage());
        ASSERT_NE(init, nullptr);
        firePoll(init, init->pollTimerId());
        // The tray is recorded as soon as it is initialised, before the wizard ends, which is why
        // a later cancel has to take it back.
        EXPECT_TRUE(tray.settings.isTrayAvailable(PendrelApplication::BlueTray));
        // Without the summary this is the last page: Finish, and no Cancel.
        EXPECT_EQ(wizard.button(QWizard::CancelButton)->isVisible(), !withoutSummary);
        if (withoutSummary) {
            // Closing a dialog goes through reject(), which asks about a cancel while the summary
            // is still to come. Here the work is done, so there must be no question and the tray
            // must stay recorded.
            wizard.close();
            EXPECT_TRUE(dialogs.messages().isEmpty());
            EXPECT_TRUE(tray.settings.isTrayAvailable(PendrelApplication::BlueTray));
            continue;
        }
        // With the summary still ahead the cancel is asked about, and Yes removes the tray that
        // was just recorded.
        dialogs.answer(QMessageBox::Yes);
        wizard.reject();
        EXPECT_EQ(dialogs.lastText(), QStringLiteral("The Blue Tray will not be available if you cancel the setup "
                                                     "wizard.\nDo you want to cancel the wizard?"));
        EXPECT_FALSE(tray.settings.isTrayAvailable(PendrelApplication::BlueTray));
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(finished.front().front().toInt(), int(QDialog::Rejected));
    }
}

TEST(PNVNewTrayWizard, TheSummaryReportsTheTraysAndTheUsersChoice)
{
    setUpResources();
    // White is initialised from the start and Nimbra by this wizard, so the summary must list both
    // and not just the new tray.
    SimulatedTray tray(true, {1});
    tray.simulator.tray = PendrelApplication::NimbraTray;
    ScriptedDialogs dialogs;
    PNVNewTrayWizard wizard(&tray.imager, PendrelApplication::NimbraTray, false, nullptr);
    wizard.show();
    wizard.next();
    auto* init = qobject_cast<PNVSetupTrayInitializationPage*>(wizard.currentPage());
    ASSERT_NE(init, nullptr);
    firePoll(init, init->pollTimerId());
    wizard.next();
    auto* summary = qobject_cast<PNVSetupTraySummaryPage*>(wizard.currentPage());
    ASSERT_NE(summary, nullptr);
    // The question about skipped trays must not appear, as there are trays ready.
    EXPECT_TRUE(dialogs.messages().isEmpty());
    QStringList ready;
    for (QLabel* label : summary->findChildren<QLabel*>()) {
        if (label->objectName().endsWith(QStringLiteral(":traySummaryLabel")) && !label->text().isEmpty())
            ready << label->objectName();
    }
    // Sorted because the order of findChildren follows the widget tree, which the test does not
    // want to depend on.
    ready.sort();
    EXPECT_EQ(ready, QStringList({QStringLiteral("Nimbra Tray:traySummaryLabel"),
                                  QStringLiteral("White Tray:traySummaryLabel")}));
    EXPECT_TRUE(wizard.runProtocolOnCompletion());
    savePicture(wizard, QStringLiteral("PNVNewTrayWizard-summary"));
    // The box starts ticked, so one click turns the choice off, and the wizard must report the new
    // state at once.
    summary->findChild<QCheckBox*>(QStringLiteral("runProtocolSetupChkBox"))->click();
    EXPECT_FALSE(wizard.runProtocolOnCompletion());
    wizard.accept();
    EXPECT_EQ(wizard.result(), int(QDialog::Accepted));
}
