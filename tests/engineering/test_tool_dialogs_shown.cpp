// Every tool of the Prototype menu built here, shown over an open document:
// its window fits a small screen, its title is set and its controls are on
// view. LUMISTO_SCREENSHOT_DIR keeps the pictures.
#include "EngineeringFixture.h"
#include "ShownDialog.h"

#include "tools/AverageImagesDialog.h"
#include "tools/BackgroundDialog.h"
#include "tools/BandDetectProtoDialog.h"
#include "tools/CookingDialog.h"
#include "tools/CopyPasteLaneFrameDialog.h"
#include "tools/CrashTestDialog.h"
#include "tools/ImageFiltersDialog.h"
#include "tools/ImageScalerDialog.h"
#include "tools/MultiChannelViewerDialog.h"
#include "tools/TranslationDialog.h"


#include <gtest/gtest.h>

#include <functional>

// Builds the tools one after another over a single open document and passes each to the shared
// check for title, buttons and size. The table holds factories, not dialogs, so a tool is
// constructed only at its turn and destroyed before the next. Some get the main window and the
// others a null pointer.
TEST(ToolDialogs, EachShowsItsTitleAndButtonsWithinASmallScreen)
{
    EngineeringWindow shown;
    // The largest pixel is 100 * 119 + 89 = 11989, well within 16 bits.
    shown.open(QStringLiteral("gel"), 120, 90, [](int x, int y) { return uint16_t(100 * x + y); });
    MainWindow* app = &shown.window;
    const struct
    {
        const char* title;
        std::function<QDialog*()> make;
        QStringList buttons;
    } cases[] = {
        {"Image Filters", [] { return new ImageFiltersDialog(nullptr); }, {"Apply", "Close"}},
        {"Image Scaler", [app] { return new ImageScalerDialog(app); }, {"Resize", "Close", "2x", "3x", "4x"}},
        {"Multi Channel Viewer", [app] { return new MultiChannelViewerDialog(app); }, {"Select", "Close"}},
        {"Average Images", [app] { return new AverageImagesDialog(app); }, {"OK", "Cancel"}},
        {"Subtract Background", [app] { return new BackgroundDialog(app); }, {"Build Image", "Close"}},
        {"Band Detection", [app] { return new BandDetectProtoDialog(app); }, {"Close", "Normalize Sensitivity"}},
        {"Copy Paste Lane Frames", [] { return new CopyPasteLaneFrameDialog(nullptr); }, {"Copy Frame", "Paste Frame"}},
        {"Crash Test", [] { return new CrashTestDialog(nullptr); }, {"Crash", "Cancel", "Division by Zero"}},
        {"Cooking Dialog", [app] { return new CookingDialog(app); },
         {"Add", "Remove", "Animate", "Diff Histo", "Plot Curve", "Vol Report", "Close"}},
        {"Translation Utility", [] { return new TranslationDialog(nullptr); },
         {"...", "Generate Profiles", "Run Updater", "Run To Upper", "Run Release", "Close"}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QDialog> dialog(c.make());
        // The unique_ptr owns the dialog; if closing deleted it as well, it would be freed twice.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        expectShownDialog(*dialog, c.title, c.buttons, true);
        // A failed ASSERT in the helper leaves only the helper, so the loop has to ask and stop by
        // itself.
        if (HasFatalFailure())
            return;
    }
}
