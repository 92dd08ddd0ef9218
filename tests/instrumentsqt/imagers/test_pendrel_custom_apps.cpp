/*
 * Exercises the custom applications that a PendrelImager keeps in customapps.xml: writing, listing
 * by tray, changing by index, reading odd files and reporting a failed save. Each test works on
 * CustomAppsFixture, whose temporary home holds the file and whose imager is the object under
 * test. Applications reach the disk through writeCustomApplications or as raw bytes, and come back
 * through the imager's name lists and getters. The expected lists therefore depend on the order of
 * the store, replace and delete calls before them.
 */
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "imagers/PendrelImager.h"
#include "imagers/PendrelTraySettingsIF.h"

#include "protocols/ApplicationGroup.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct CustomAppsFixture
{
    CustomAppsFixture() : settings(true), imager(&settings) {}

    QString path() const { return home.path("data/PNV/customapps.xml"); }
    void writeText(const QByteArray& text) const { TemporaryHome::writeFile(path(), text); }
    // A file that cannot be opened reads as empty, so a missing save shows up as a failed
    // comparison in the caller.
    QByteArray fileText() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Has to return void because ASSERT_TRUE leaves the function it stands in. A failed write ends
    // this helper but not the calling test.
    void store(std::initializer_list<std::pair<const char*, int>> applications)
    {
        ApplicationGroup group(QStringLiteral("Custom"));
        for (const auto& a : applications) {
            auto* application = new PendrelApplication(QString::fromUtf8(a.first), a.second);
            // White-tray entries get inverted data with black not at zero, other trays the
            // opposite. "Gold" on tray 1 is thus the one whose invertData is expected to be true.
            application->setInvertData(a.second == PendrelApplication::WhiteTray);
            application->setBlackIsZero(a.second != PendrelApplication::WhiteTray);
            application->setColormap(3);
            group.append(application);
        }
        ASSERT_TRUE(imager.writeCustomApplications(group));
    }

    // Declaration order matters: the imager holds a pointer to settings, so it must be destroyed
    // first, and the home folder last.
    TemporaryHome home;
    PendrelTraySettingsIF settings;
    PendrelImager imager;
};

} // namespace

TEST(PendrelCustomApps, RoundTripThroughTheFileWithTrayFilters)
{
    CustomAppsFixture f;
    // No file: an empty group of the right name.
    std::unique_ptr<ApplicationGroup> none(f.imager.customApps());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->name(), "Custom");
    EXPECT_EQ(none->count(), 0);
    // Filter 4 means no tray filter; 0 to 3 keep the names of that tray.
    EXPECT_TRUE(f.imager.customAppNames(4).isEmpty());

    f.store({{"Gel Star", 0}, {"Gold", 1}, {"Späte Färbung", 0}});
    const QByteArray text = f.fileText();
    EXPECT_TRUE(text.startsWith("<!DOCTYPE XML>")) << text.left(40).toStdString();
    QDomDocument document;
    ASSERT_TRUE(document.setContent(text));
    EXPECT_EQ(document.documentElement().tagName(), "root");
    EXPECT_EQ(document.documentElement().firstChildElement("Custom_Applications").elementsByTagName("Application").count(),
              3);

    EXPECT_EQ(f.imager.customAppNames(4), (QStringList{"Gel Star", "Gold", "Späte Färbung"}));
    EXPECT_EQ(f.imager.customAppNames(0), (QStringList{"Gel Star", "Späte Färbung"}));
    EXPECT_TRUE(f.imager.customAppNames(2).isEmpty());
    // The index counts within the filtered list: index 1 among the tray 0 names is the third entry
    // of the file.
    std::unique_ptr<Application> third(f.imager.customApplication(1, 0));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->name(), "Späte Färbung");
    EXPECT_EQ(third->id(), Application::CustomId);
    EXPECT_EQ(third->colormap(), 3);
    // Category -1 selects the custom applications, and index 0 under filter 1 is "Gold".
    std::unique_ptr<Application> gold(f.imager.application(-1, 0, 1));
    ASSERT_NE(gold, nullptr);
    EXPECT_TRUE(gold->invertData());
    // Tray 0 has two entries, so index 2 is past the end and gives null.
    EXPECT_EQ(f.imager.customApplication(2, 0), nullptr);

    // Names are unique whatever their letter case.
    EXPECT_FALSE(f.imager.isCustomAppNameUnique("GEL STAR"));
    EXPECT_FALSE(f.imager.isCustomAppNameUnique("gold"));
    EXPECT_TRUE(f.imager.isCustomAppNameUnique("Gel Star 2"));

    // Index 1 is "Gold", which becomes "Silver"; deleting index 0 then takes "Gel Star" and leaves
    // two entries, so index 5 is refused below.
    EXPECT_TRUE(f.imager.replaceCustomApp(1, new PendrelApplication(QStringLiteral("Silver"), 1)));
    EXPECT_TRUE(f.imager.deleteCustomApp(0));
    EXPECT_EQ(f.imager.customAppNames(4), (QStringList{"Silver", "Späte Färbung"}));
    EXPECT_FALSE(f.imager.deleteCustomApp(5));

    // A file of another program may hold one name twice: a change by index
    // takes the entry at the index, not the first of its name.
    f.store({{"Gold", 1}, {"gold", 0}});
    // A search by name that ignores case would stop at "Gold" and leave "Silver", "gold" instead.
    EXPECT_TRUE(f.imager.replaceCustomApp(1, new PendrelApplication(QStringLiteral("Silver"), 1)));
    EXPECT_EQ(f.imager.customAppNames(4), (QStringList{"Gold", "Silver"}));
    f.store({{"Gold", 1}, {"gold", 0}});
    EXPECT_TRUE(f.imager.deleteCustomApp(1));
    EXPECT_EQ(f.imager.customAppNames(4), QStringList{"Gold"});
}

TEST(PendrelCustomApps, ForeignFilesReadAsWhatTheyHold)
{
    // Template of one entry without its enclosing tag. The cases replace %1 in a copy, because
    // QByteArray::replace changes its object.
    const QByteArray app = "<application_id>2000</application_id><application_name>%1</application_name>"
                           "<application_colormap>0</application_colormap>"
                           "<application_canActivate>false</application_canActivate>"
                           "<application_invertData>false</application_invertData>"
                           "<application_blackIsZero>true</application_blackIsZero>"
                           "<application_trayType>2</application_trayType><application_binning>1</application_binning>"
                           "<application_flatColor>0</application_flatColor>";
    struct Case
    {
        const char* what;
        QByteArray text;
        QStringList names;
    };
    // Unreadable text gives no names. In the last case the root and the entry tag do not matter,
    // but the entry without an application_id is dropped, leaving A and B.
    const Case cases[] = {
        {"not XML", "this is no XML <<", {}},
        {"empty file", "", {}},
        {"another root and another tag",
         "<other><Custom_Applications><Item>" + QByteArray(app).replace("%1", "A")
             + "</Item><Application><application_name>no id</application_name></Application><Application>"
             + QByteArray(app).replace("%1", "B") + "</Application></Custom_Applications></other>",
         {"A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CustomAppsFixture f;
        f.writeText(c.text);
        std::unique_ptr<ApplicationGroup> group(f.imager.customApps());
        // Even an unreadable file yields a group, so callers get an empty list and not a null
        // pointer.
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(f.imager.customAppNames(4), c.names);
    }
}

TEST(PendrelCustomApps, FailedWriteIsReported)
{
    CustomAppsFixture f;
    // This first save creates the data/PNV folder that is removed next.
    f.store({{"Kept", 0}});
    // The folder cannot take a new file: it is now a file itself.
    ASSERT_TRUE(QDir(f.home.path("data/PNV")).removeRecursively());
    // A plain file under the folder's name blocks the save without relying on permissions, which
    // would not stop a privileged user.
    TemporaryHome::writeFile(f.home.path("data/PNV"), "in the way");
    ScriptedDialogs dialogs;
    ApplicationGroup group(QStringLiteral("Custom"));
    group.append(new PendrelApplication(QStringLiteral("Lost"), 0));
    EXPECT_FALSE(f.imager.writeCustomApplications(group));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.lastText().startsWith("The custom applications could not be saved"));
    // The failed save must leave the blocking file at its ten bytes.
    EXPECT_EQ(QFile(f.home.path("data/PNV")).size(), QByteArray("in the way").size());
}
