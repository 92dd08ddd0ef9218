/*
 * Tests the imaging page of a protocol for imager type 4: its application menu, its start-up
 * state, its summary text and its use inside a whole ProtocolWindow. A scripted settings accessor
 * supplies application groups and calibrated trays, and a small imager manager registers itself
 * and hands that accessor out. PageFixture ties these to one ProtocolSettings record, which the
 * page edits and the tests read back. The accessor and record have to be prepared before the first
 * call to page(), because building the page already reads them and can change the record.
 */
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "document/StandardsManager.h"
#include "protocols/Application.h"
#include "protocols/ImagerManagerIF.h"
#include "protocols/PendrelSettingsAccessorIF.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/DisplayGroupWidget.h"
#include "protocols/ui/ExposureGroupWidget.h"
#include "protocols/ui/ImagingPNVStepWidget.h"
#include "protocols/ui/ProtocolWindow.h"
#include "ui_DisplayGroupWidget.h"
#include "ui_ExposureGroupWidget.h"
#include "ui_ImagingPNVStepWidget.h"

#include <QAction>
#include <QDir>
#include <QMenu>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// The tray imager as the page sees it: two built-in groups of applications
// with their trays, the user's own applications and the calibrated trays.
class ScriptedTrayAccessor : public PendrelSettingsAccessorIF
{
public:
    ScriptedTrayAccessor() : PendrelSettingsAccessorIF(nullptr) {}

    QStringList applicationGroupNames() const override { return {"Nucleic Acid Gels", "Protein Gels"}; }
    QStringList applicationNames(int group, int tray) const override
    {
        // Names come from the same filtered list that application() indexes, so a name's position
        // here is the index to pass there for the same group and tray.
        QStringList names;
        for (const PendrelApplication& a : offered(group, tray))
            names << a.name();
        return names;
    }
    // Custom applications live under the group key -1, so tests add or erase that key to change
    // the custom submenu.
    QStringList customAppNames(int tray) const override { return applicationNames(-1, tray); }
    QList<int> calibratedTrays() const override { return calibrated; }
    bool canManageCustomApplications() const override { return manages; }
    int manageCustomApplications(QWidget*) override
    {
        ++manageRuns;
        return managedChoice;
    }
    Application* application(int group, int index, int tray) const override
    {
        const std::vector<PendrelApplication> list = offered(group, tray);
        // The clone outlives the temporary list; an index outside the list gives null. The index
        // counts what the tray lets through: in group 0, application 10 has index 1 for tray 4 but
        // index 0 for tray 1.
        return index >= 0 && index < int(list.size()) ? list[std::size_t(index)].clone() : nullptr;
    }

    std::vector<PendrelApplication> offered(int group, int tray) const
    {
        std::vector<PendrelApplication> result;
        // find() leaves the map unchanged in this const method and lets an unknown group, such as
        // an absent -1, give an empty list.
        auto it = groups.find(group);
        if (it == groups.end())
            return result;
        for (const PendrelApplication& a : it->second)
            if (tray == 4 || a.trayType() == tray)
                result.push_back(a);
        return result;
    }

    // The keys match the order of applicationGroupNames() and appear in the menu as AppGroup; the
    // position within a vector appears as App when no tray filter removes entries.
    std::map<int, std::vector<PendrelApplication>> groups{
        {0, {PendrelApplication(1, 0), PendrelApplication(10, 1)}},
        {1, {PendrelApplication(43, 3), PendrelApplication(11, 1)}},
    };
    QList<int> calibrated{0, 1, 3};
    bool manages = false;
    // Result of the scripted manager dialog: -1 means closed without a choice, otherwise an index
    // into the custom applications.
    int managedChoice = -1;
    int manageRuns = 0;
};

class TrayManager : public ImagerManagerIF
{
public:
    TrayManager() { setInstance(this); }
    // Unregisters the manager so that later code does not reach a destroyed object through the
    // instance.
    ~TrayManager() override { setInstance(nullptr); }
    Imager* imager(int) const override { return nullptr; }
    bool isImagerOpen(int) const override { return false; }
    bool allImagersClosed() const override { return true; }
    // Points into this object, so the accessor is valid only as long as the manager. Other imager
    // types get null.
    ImagerSettingsAccessor* imagerSettings(int type) override { return type == 4 ? &accessor : nullptr; }
    QList<ImagerStatusRecord> imagerStatusList() const override { return {}; }
    Imager* openImager(int) override { return nullptr; }
    void closeImager(Imager*) override {}
    int defaultImagerType() const override { return 4; }
    void setDefaultImager(int) override {}

    ScriptedTrayAccessor accessor;
};

// Member order matters: destruction runs in reverse, so the page goes first, while the record it
// was given and the registered manager still exist.
struct PageFixture
{
    explicit PageFixture(Application* application = nullptr, int exposureMode = 0) : protocol(4)
    {
        // The record is filled before a page exists, because building the page may rewrite it, as
        // when exposure mode 2 becomes 0.
        protocol.setExposureMode(exposureMode);
        if (application)
            protocol.setApplication(application);
    }
    ImagingPNVStepWidget& page()
    {
        // Built on first use, which leaves a test time to change the accessor; anything the page's
        // constructor must see has to be set before this.
        if (!mPage)
            mPage = std::make_unique<ImagingPNVStepWidget>(nullptr, &protocol, 2);
        return *mPage;
    }
    // Picks the menu entry of that group and name.
    bool choose(const QString& groupName, const QString& name)
    {
        // The caller owns the menu. It must live through trigger(), since the entries belong to it
        // and its submenus.
        std::unique_ptr<QMenu> menu(page().createApplicationMenu());
        for (QAction* groupAction : menu->actions()) {
            if (!groupAction->menu() || groupAction->text() != groupName)
                continue;
            for (QAction* entry : groupAction->menu()->actions()) {
                if (entry->text() == name) {
                    // Runs the page's handler as a user's click would. The return value says that
                    // the entry was found; callers check the effect on the record.
                    entry->trigger();
                    return true;
                }
            }
        }
        return false;
    }

    TemporaryHome home;
    TrayManager manager;
    ProtocolSettings protocol;

private:
    std::unique_ptr<ImagingPNVStepWidget> mPage;
};

// Flattens the menu into one line so that a single comparison covers order, texts and stored
// indices, for example "Swiftane(0,1)" for group 0, application 1. Each top-level action must have
// a submenu, as its entries are read directly.
QString menuText(QMenu& menu)
{
    QStringList groups;
    for (QAction* group : menu.actions()) {
        QStringList entries;
        for (QAction* entry : group->menu()->actions())
            entries << QStringLiteral("%1(%2,%3)")
                           .arg(entry->text())
                           .arg(entry->property("AppGroup").toInt())
                           .arg(entry->property("App").toInt());
        groups << group->text() + ": " + entries.join(' ');
    }
    return groups.join(" | ");
}

// Looks the expected name up in the standards list, in list order, so the tests need no fixed
// standard name. Without a match the result is a null string.
QString firstStandardOfType(int type)
{
    for (const OstrelNative::Standard& s : StandardsManager::allStandards())
        if (s.type == type)
            return QString::fromStdWString(s.name());
    return QString();
}

} // namespace

TEST(ImagingTrayPage, MenuListsTheGroupsAndChoosingAnEntryFillsTheRecord)
{
    PageFixture f;
    f.manager.accessor.groups[-1] = {PendrelApplication(QStringLiteral("Mine"), 0)};
    std::unique_ptr<QMenu> menu(f.page().createApplicationMenu());
    EXPECT_EQ(menuText(*menu), "Nucleic Acid Gels: Ethidium Bromide(0,0) Swiftane(0,1) | "
                               "Protein Gels: Nimbra Gel(1,0) Coomassie Blue(1,1) | Custom: Mine(-1,0)");

    struct Choice
    {
        QString group;
        QString name;
        int id;
        QString tray;
        bool activation;
        QString standard;
    };
    // The standard follows the application: one of type 2 for Ethidium Bromide, one of type 1 for
    // Nimbra Gel, and the first in the list for a custom application.
    const Choice choices[] = {
        {"Nucleic Acid Gels", "Ethidium Bromide", 1, "UV Tray", false, firstStandardOfType(2)},
        {"Protein Gels", "Nimbra Gel", 43, "Nimbra Tray", true, firstStandardOfType(1)},
        {"Custom", "Mine", Application::CustomId, "UV Tray", false,
         QString::fromStdWString(StandardsManager::allStandards().front().name())},
    };
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.name.toStdString());
        // The choices share one page and record, so each must replace what the one before left:
        // the activation box appears for Nimbra Gel and has to vanish again for Mine.
        ASSERT_TRUE(f.choose(c.group, c.name));
        ASSERT_NE(f.protocol.application(), nullptr);
        EXPECT_EQ(f.protocol.application()->id(), c.id);
        EXPECT_EQ(f.page().form()->appLabel->text(), c.name);
        EXPECT_EQ(f.page().form()->trayTextLabel->text(), c.tray);
        EXPECT_FALSE(f.page().form()->trayPictureLabel->pixmap()->isNull());
        // This page is not shown, so isVisible() would be false in any case; isVisibleTo() tells
        // whether the box would appear along with the page.
        EXPECT_EQ(f.page().form()->activationGroupBox->isVisibleTo(&f.page()), c.activation);
        EXPECT_EQ(f.protocol.standardName(), c.standard);
    }
    // The activation buttons write the record.
    f.page().form()->noActivationButton->click();
    EXPECT_FALSE(f.protocol.enableActivation());
    f.page().form()->goodActivationButton->click();
    EXPECT_TRUE(f.protocol.enableActivation());
    EXPECT_EQ(f.protocol.activationMode(), 0);

    // Without custom applications there is no empty "Custom" submenu.
    f.manager.accessor.groups.erase(-1);
    // The menu takes its groups from the accessor when it is created, so a new one is needed to
    // see the erased group gone.
    std::unique_ptr<QMenu> plain(f.page().createApplicationMenu());
    EXPECT_EQ(plain->actions().size(), 2);
}

TEST(ImagingTrayPage, BuildingThePageFollowsTheRecord)
{
    // No application, manual exposure: automatic is shown, the record keeps its mode.
    {
        PageFixture f(nullptr, 1);
        EXPECT_TRUE(f.page().exposureGroup()->form()->autoButton->isChecked());
        EXPECT_FALSE(f.page().exposureGroup()->form()->timeLineEdit->isEnabled());
        // Showing automatic does not write it back here, unlike the next case, where an
        // application is set and mode 2 is replaced by 0.
        EXPECT_EQ(f.protocol.exposureMode(), 1);
        EXPECT_TRUE(f.page().form()->appLabel->text().isEmpty());
        EXPECT_FALSE(f.page().form()->activationGroupBox->isVisibleTo(&f.page()));
    }
    // An application with signal accumulation: this imager makes it automatic.
    {
        PageFixture f(new PendrelApplication(1, 0), 2);
        // Building the page is the whole action; the constructor makes the change to the record.
        f.page();
        EXPECT_EQ(f.protocol.exposureMode(), 0);
        EXPECT_EQ(f.page().form()->appLabel->text(), "Ethidium Bromide");
    }
    // Only the Nimbra tray calibrated: its single application is taken.
    {
        PageFixture f;
        // With tray 3 alone, group 0 offers nothing, as its applications use trays 0 and 1, which
        // leaves 43 as the one candidate.
        f.manager.accessor.calibrated = {3};
        f.manager.accessor.groups[1] = {PendrelApplication(43, 3)};
        EXPECT_EQ(f.page().trayType(), 3);
        ASSERT_NE(f.protocol.application(), nullptr);
        EXPECT_EQ(f.protocol.application()->id(), 43);
        EXPECT_EQ(f.protocol.standardName(), firstStandardOfType(1));
    }
    // The time field takes 0.001 to 99 seconds.
    PageFixture f;
    EXPECT_EQ(f.page().exposureGroup()->form()->timeLineEdit->toolTip(), "Valid range: 0.001 sec - 99 sec");
}

TEST(ImagingTrayPage, SummaryNamesApplicationActivationExposureAndDisplay)
{
    struct Case
    {
        int id;
        bool activation;
        int mode;
        QString text;
    };
    const Case cases[] = {
        {0, false, 0, "Application = Unknown\nExposure = Automatic - Intense Bands\n"},
        {43, false, 1, "Application = Nimbra Gel\nGel Activation = None\nExposure = 2.500 sec\n"},
        {43, true, 0, "Application = Nimbra Gel\nGel Activation = Best sensitivity (5 min)\nExposure = Automatic - "
                      "Intense Bands\n"},
    };
    for (const Case& c : cases) {
        ProtocolSettings protocol(4);
        // Id 0 stands for a record without an application, which the summary calls Unknown and for
        // which it prints no activation line.
        if (c.id)
            protocol.setApplication(new PendrelApplication(c.id, 3));
        protocol.setEnableActivation(c.activation);
        protocol.setActivationMode(1);
        // The cases set the same fields throughout, so the text shows which ones count: 2.5
        // appears as "2.500 sec" in mode 1 and is left out in mode 0.
        protocol.setExposureMode(c.mode);
        protocol.setAutoExposureMode(0);
        protocol.setExposureTime(2.5);
        QString text;
        // Called without a page or an imager manager; the record passed in is enough.
        ImagingPNVStepWidget::summaryText(protocol, text);
        // Comparing the start fixes the order of application, activation and exposure while
        // leaving room for the display lines after them.
        EXPECT_TRUE(text.startsWith(c.text)) << text.toStdString();
        EXPECT_TRUE(text.contains("Highlight saturated pixels = ")) << text.toStdString();
    }
}

TEST(ImagingTrayPage, PageShowsItsGroups)
{
    PageFixture f(new PendrelApplication(43, 3));
    f.page().resize(520, 640);
    // The page is really shown here, so isVisible() can be used below instead of isVisibleTo().
    f.page().show();
    const QImage image = f.page().grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(f.page().form()->activationGroupBox->isVisible());
    EXPECT_TRUE(f.page().exposureGroup()->isVisible());
    EXPECT_TRUE(f.page().displayGroup()->isVisible());
    // Setting the variable keeps the rendered page as a picture; the test result does not depend
    // on it.
    if (!qEnvironmentVariableIsEmpty("LUMISTO_SCREENSHOT_DIR"))
        image.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("tray_imaging_page.png"));
}

TEST(ImagingTrayPage, CustomSubmenuEndsWithTheManagerWhoseChoiceFillsTheRecord)
{
    PageFixture f;
    f.manager.accessor.manages = true;
    // Rebuilds the menu in the caller's pointer and returns its custom submenu, or null. The
    // returned pointer dies with the next call, which resets that menu.
    auto customMenu = [&f](std::unique_ptr<QMenu>& menu) -> QMenu* {
        menu.reset(f.page().createApplicationMenu());
        for (QAction* group : menu->actions())
            if (group->menu() && group->text() == "Custom")
                return group->menu();
        return nullptr;
    };
    auto texts = [](QMenu* menu) {
        QStringList list;
        for (QAction* entry : menu->actions())
            list << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
        return list;
    };

    // Without custom applications the submenu holds only the manager.
    f.manager.accessor.groups.erase(-1);
    std::unique_ptr<QMenu> menu;
    QMenu* custom = customMenu(menu);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(texts(custom), QStringList{"Manage Custom Applications"});

    f.manager.accessor.groups[-1] = {PendrelApplication(QStringLiteral("Mine"), 0)};
    custom = customMenu(menu);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(texts(custom), (QStringList{"Mine", "-", "Manage Custom Applications"}));

    // Closing the manager without a choice leaves the record alone.
    custom->actions().last()->trigger();
    EXPECT_EQ(f.manager.accessor.manageRuns, 1);
    EXPECT_EQ(f.protocol.application(), nullptr);
    // Index 0 in the custom group is Mine; the same menu entry can be triggered again, since the
    // dialog result is read on each run.
    f.manager.accessor.managedChoice = 0;
    custom->actions().last()->trigger();
    ASSERT_NE(f.protocol.application(), nullptr);
    EXPECT_EQ(f.protocol.application()->name(), "Mine");
}

// A default protocol opened for a tray with one application takes that
// application; the window still opens unmodified, so Cancel asks nothing.
TEST(ImagingTrayPage, ATrayThatPicksTheApplicationLeavesTheDefaultProtocolUnmodified)
{
    ScriptedDialogs dialogs;
    struct Case
    {
        const char* name;
        int tray;
        int applicationAfter;
    };
    const Case cases[] = {{"the tray's only application is taken", 3, 43},
                          {"a tray of several keeps the protocol's", 1, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tray 3 fits application 43 alone, so it replaces the 10 set here. Tray 1 fits both 10
        // and 11, so there is no single candidate and 10 stays.
        PageFixture f(new PendrelApplication(10, 1));
        ProtocolWindow window(f.protocol, QString(), QString(), false, true, nullptr);
        ASSERT_TRUE(window.setDefaultProtocolMode(true, c.tray));
        ASSERT_NE(window.protocolSettings()->application(), nullptr);
        EXPECT_EQ(window.protocolSettings()->application()->id(), c.applicationAfter);
        EXPECT_FALSE(window.isModified());
        EXPECT_TRUE(window.closeDefaultProtocol());
        EXPECT_TRUE(dialogs.messages().isEmpty());
    }
}
