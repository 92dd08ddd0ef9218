// The Prototype menu: its entries in order, shown to developers only, and how
// its entries open their tools.
#include "EngineeringFixture.h"

#include "tools/ImageFiltersDialog.h"

#include "settings/DeveloperMode.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Developer mode for the life of the object.
class DeveloperModeScope
{
public:
    // The old state is saved in the initializer, before the body overwrites it.
    explicit DeveloperModeScope(bool on) : mSaved(developerState())
    {
        // Starts from a default state and sets the mode alone, so other developer settings do not
        // leak into the test.
        DeveloperState state;
        state.mode = on;
        setDeveloperState(state);
    }
    // Runs on early exits too, such as a failed ASSERT, so later tests find the state as it was.
    ~DeveloperModeScope() { setDeveloperState(mSaved); }

private:
    DeveloperState mSaved;
};

} // namespace

TEST(PrototypeMenu, TwentyEntriesInOrderShownInDeveloperModeOnly)
{
    // Pairs of object name and visible text. Comparing whole lists checks the order and the number
    // of entries together with the names.
    const QList<QPair<QString, QString>> expected = {
        {"actionLane_and_Band", "Lane and Band"},
        {"actionLane_Band_Tester", "Lane Band Tester"},
        {"actionSubtract_Background", "Subtract Background"},
        {"actionStyle_Sheet_Editor", "Style Sheet Editor"},
        {"actionGel_Cooking", "Gel Cooking"},
        {"actionBand_Detection", "Band Detection"},
        {"actionChessBoard", "Chess Board"},
        {"actionHDR_Dialog", "HDR Dialog"},
        {"actionImageProfile", "Image Profile"},
        {"actionFlatFieldImage", "Flat Field Image"},
        {"actionAverageImages", "Average Images"},
        {"actionCopyPasteLaneFrame", "Copy Paste Lane Frame"},
        {"actionMultiChannelViewer", "Multi Channel Viewer"},
        {"actionImageFilters", "Image Filters"},
        {"actionSyntheticImage", "Synthetic Image"},
        {"actionImageScaler", "Image Scaler"},
        {"actionBulbWarmup", "Bulb Warmup"},
        {"actionTranslation", "Translation"},
        {"actionCrashTest", "Crash Test"},
        {"actionPNV_Simulator", "PNV Simulator"},
    };
    for (const bool developer : {false, true}) {
        // Must come before the window, which is built under this mode; being destroyed in reverse
        // order, the window is gone before the old mode returns.
        DeveloperModeScope mode(developer);
        ShownMainWindow shown;
        auto* menu = shown.window.findChild<QMenu*>(QStringLiteral("menuPrototype"));
        ASSERT_NE(menu, nullptr);
        // A menu in the menu bar is hidden through its action. The entries exist in both modes, so
        // the list is compared each time.
        EXPECT_EQ(menu->menuAction()->isVisible(), developer);
        QList<QPair<QString, QString>> entries;
        for (QAction* action : menu->actions()) {
            entries.append({action->objectName(), action->text()});
            EXPECT_TRUE(action->shortcut().isEmpty()) << action->objectName().toStdString();
        }
        EXPECT_EQ(entries, expected);
    }
}

TEST(PrototypeMenu, WithoutDocumentsTheDocumentToolsStayClosedAndImageFiltersOpensDisabled)
{
    EngineeringWindow shown;
    auto action = [&](const char* name) { return shown.window.findChild<QAction*>(QString::fromLatin1(name)); };

    action("actionSubtract_Background")->trigger();
    action("actionLane_and_Band")->trigger();
    // Covers dialogs run modally, while the next check covers windows left open.
    EXPECT_EQ(shown.dialogs.dialogRunCount(), 0);
    EXPECT_TRUE(topLevels<QDialog>().isEmpty());

    // Triggered twice on purpose: each trigger opens a window of its own and does not raise the
    // first.
    action("actionImageFilters")->trigger();
    action("actionImageFilters")->trigger();
    const QList<ImageFiltersDialog*> filters = topLevels<ImageFiltersDialog>();
    ASSERT_EQ(filters.size(), 2);
    for (ImageFiltersDialog* dialog : filters) {
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("applyPushButton"))->isEnabled());
    }
    // Each closes on its own.
    filters.first()->close();
    // Deferred deletions are not carried out by ordinary event processing at this level, so they
    // are sent explicitly; otherwise the closed dialog could still be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(topLevels<ImageFiltersDialog>().size(), 1);
}
