/*
 * Drives ImagerManager with the production imager factory and InstrumentSetup, and checks which
 * windows open, in what order, and that the imager is closed afterwards. Scripted answers record
 * each window's object name and accept it.
 */
#include "../imagers/ImagerFakes.h"
#include "ScopedDeviceClock.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "wizards/InstrumentResources.h"
#include "wizards/InstrumentSetup.h"

#include "imagers/ImagerManager.h"
#include "imagers/ProductionImagerFactory.h"
#include "settings/FKSettings.h"
#include "widgets/CommonResources.h"

#include <QAbstractButton>
#include <QDialog>

#include <gtest/gtest.h>

TEST(InstrumentSetup, TheImagerManagerOpensTheTrayImagersWindowsInTurnAndGivesTheImagerBack)
{
    initCommonResources();
    initInstrumentResources();
    struct Case
    {
        const char* name;
        bool firstSetUp;
        bool ticked;
        QStringList shown;
    };
    const Case cases[] = {
        {"first set-up, default protocols next", true, true,
         {QStringLiteral("PNVSetupWizard"), QStringLiteral("DefaultProtocolSetupDialog")}},
        {"first set-up, option unticked", true, false, {QStringLiteral("PNVSetupWizard")}},
        {"instrument set-up", false, true, {QStringLiteral("InstrumentSetupPNVDialog")}},
    };
    for (const Case& c : cases) {
        TemporaryHome home;
        ScopedDeviceClock clock;
        ScriptedDialogs dialogs;
        // runInstrumentSetup is given no imager number, unlike runImagerSetup(4), so the default
        // is stored before the manager is built.
        FKSettings().setDefaultImager(4);
        KeepAwakeCounts counts;
        ImagerManager manager(std::make_unique<ProductionImagerFactory>(), std::make_unique<InstrumentSetup>(),
                              std::make_unique<CountingKeepAwake>(counts));
        manager.start();
        QStringList shown;
        // Two answers are queued even where one window is expected, so a surplus window lands in
        // the list and fails the comparison.
        for (int i = 0; i < 2; ++i) {
            dialogs.work([&](QDialog& dialog) {
                shown << dialog.objectName();
                if (!c.ticked) {
                    // A window without this box is accepted as it is. The click only toggles, so
                    // the case relies on the box starting ticked.
                    if (auto* box = dialog.findChild<QAbstractButton*>(QStringLiteral("runProtocolSetupChkBox")))
                        box->click();
                }
                return int(QDialog::Accepted);
            });
        }
        if (c.firstSetUp)
            manager.runImagerSetup(4, nullptr);
        else
            manager.runInstrumentSetup(nullptr);
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_FALSE(manager.isImagerOpen(4)) << c.name;
    }
}
