/*
 * Runs the settings classes against ini files in a temporary home and checks both the raw keys in
 * the files and the values the getters return. There are two stores, a machine-wide file and a
 * user file, and a key missing from the user file is looked up in the machine-wide one. A set
 * value reaches its file when the settings object ends, so tests change values in an inner scope,
 * call restart() and read with a new object. The later tests take the colour, annotation and
 * report records through loading, changing and saving.
 */
#include "settings/AnnotationSettings.h"
#include "settings/ColorSettings.h"
#include "settings/FKSettings.h"
#include "settings/ReportSettings.h"
#include "ReportedFailures.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <memory>

namespace {

// A reader of one settings file as a new run of the program would see it.
std::unique_ptr<QSettings> parseIni(const QString& file)
{
    // QSettings keeps parsed files in a cache shared by the whole process, so without this the
    // reader could be handed the cached values instead of what is on disk.
    TemporaryHome::expireCachedCopy(file);
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Reads the "TablePrecision" array of a group straight from the file, without the getters under
// test. A missing array has size 0 and gives an empty list, and an entry without a "precision" key
// reads as 0. The array has to be closed before the group, in the reverse order of opening.
QList<int> readArray(QSettings& ini, const QString& group)
{
    QList<int> values;
    ini.beginGroup(group);
    const int size = ini.beginReadArray("TablePrecision");
    for (int i = 0; i < size; ++i) {
        ini.setArrayIndex(i);
        values.append(ini.value("precision").toInt());
    }
    ini.endArray();
    ini.endGroup();
    return values;
}

// Stands in for ending the program and starting it again: both files are parsed anew by the next
// settings object. Objects with unsaved changes should have ended before the call, because their
// values are not in the file until then.
void restart(const TemporaryHome& home)
{
    TemporaryHome::expireCachedCopy(home.machineIni());
    TemporaryHome::expireCachedCopy(home.userIni());
}

} // namespace

TEST(SettingsStores, FirstStartWritesEveryDefaultIntoItsStore)
{
    TemporaryHome home;
    // The temporary object ends with this statement, so the defaults are on disk before the files
    // are parsed below.
    FKSettings().initDefaults();

    auto machine = parseIni(home.machineIni());
    // The complete list of groups is compared, so a user default that strays into the machine-wide
    // file fails here.
    EXPECT_EQ(machine->childGroups(), (QStringList{"Imager", "Main"}));
    EXPECT_EQ(machine->value("Imager/Default Imager").toInt(), 2);
    EXPECT_EQ(machine->value("Imager/BrannocBusyWaitDuringReadout").toString(), "false");
    EXPECT_EQ(machine->value("Imager/BrannocReadoutTimeout").toInt(), 250);
    EXPECT_EQ(machine->value("Main/DeveloperCode").toInt(), 37);

    auto user = parseIni(home.userIni());
    EXPECT_FALSE(user->contains("Imager/Default Imager"));
    EXPECT_TRUE(user->contains("Main/Geometry"));
    // A missing key would also read as a null rectangle, which is why contains() is checked first.
    EXPECT_EQ(user->value("Main/Geometry").toRect(), QRect());
    EXPECT_TRUE(user->contains("Main/WinState"));
    EXPECT_EQ(user->value("Main/ShowQuickGuidePage").toBool(), true);
    EXPECT_EQ(user->value("Main/LogTransformDistribution").toBool(), false);
    EXPECT_EQ(user->value("Main/ManualLaneDetectionCount").toInt(), 18);
    EXPECT_EQ(user->value("Main/DiskLastOpenDir").toString(), home.path("home/Documents"));
    EXPECT_EQ(user->value("Main/DiskLastSaveDir").toString(), home.path("home/Documents"));
    // This key gets no default; the getter at the end of the test reads it as empty.
    EXPECT_FALSE(user->contains("Main/LastImportDir"));
    EXPECT_EQ(user->value("Imaging/ShowAlignmentGrid").toBool(), true);
    EXPECT_EQ(user->value("PrintPreview/Geometry").toRect(), QRect(200, 100, 800, 600));
    // One number for each table column, in column order. The lane and band table has 9 columns and
    // the volume table 14; defaultLaneBandPrecision() and defaultVolumePrecision() look up the
    // same values by column.
    EXPECT_EQ(readArray(*user, "LaneBandTable"), (QList<int>{-1, -1, 1, 3, -1, 1, 2, 1, 1}));
    EXPECT_EQ(readArray(*user, "VolumeTable"), (QList<int>{-1, -1, -1, 0, 0, 1, 1, 2, -1, 0, 0, 1, 1, 1}));
    EXPECT_EQ(user->value("VolumeTable/TableOrientation").toBool(), true);
    EXPECT_EQ(user->value("DataTable/ExportDelimiter").toString(), ",");
    EXPECT_EQ(user->value("LaneProfileWindow/LaneProfileBandAttribute").toInt(), 0);
    EXPECT_EQ(user->value("LaneProfileWindow/LaneProfileLastZoom").toFloat(), 1.0f);
    EXPECT_EQ(user->value("StandardCurveWindow/LogYAxis").toBool(), true);

    // Colours as ARGB numbers; layers without a selected colour store one key.
    EXPECT_EQ(user->value("Colors/Frame Default").toUInt(), 0xff0000ffu);
    // The number is alpha, red, green, blue from the high byte down: 0xffff0000 is opaque red.
    EXPECT_EQ(user->value("Colors/Frame Selected").toUInt(), 0xffff0000u);
    EXPECT_EQ(user->value("Colors/Band Default").toUInt(), 0xffff00ffu);
    EXPECT_EQ(user->value("Colors/Band Attributes").toUInt(), 0xffff0000u);
    EXPECT_EQ(user->value("Colors/MW Legend").toUInt(), 0xff000000u);
    EXPECT_EQ(user->value("Colors/Volume Selected").toUInt(), 0xffff0000u);
    EXPECT_FALSE(user->contains("Colors/Band Selected"));
    user->beginGroup("Colors");
    // Counting the keys catches an extra one that none of the checks above names.
    EXPECT_EQ(user->childKeys().size(), 9);
    user->endGroup();

    EXPECT_EQ(user->value("Annotations/TextColor").value<QColor>(), QColor(255, 0, 0));
    // Only the alpha is compared, since a fully transparent background looks the same whatever its
    // other channels hold.
    EXPECT_EQ(user->value("Annotations/TextBackgroundColor").value<QColor>().alpha(), 0);
    // The text form of a QFont starts with the family and a comma. The fields after that differ
    // between Qt versions, so they are not compared.
    EXPECT_TRUE(user->value("Annotations/Font").toString().startsWith("Arial,"));
    EXPECT_EQ(user->value("Annotations/PointSize").toInt(), 22);
    EXPECT_EQ(user->value("Annotations/ArrowColor").value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(user->value("Annotations/ArrowSize").toInt(), 10);

    user->beginGroup("Report");
    EXPECT_EQ(user->childKeys().size(), 17);
    user->endGroup();
    EXPECT_EQ(user->value("Report/Show One Lane Per Page").toBool(), false);
    EXPECT_EQ(user->value("Report/Show Lane Analysis Settings").toBool(), true);
    // The default is empty, so its value could not be told from a missing key; only its presence
    // is checked.
    EXPECT_TRUE(user->contains("Report/Show Lane Tables"));

    EXPECT_EQ(user->value("ProtocolPrefSettings/ResultAddPrefix").toBool(), false);
    EXPECT_EQ(user->value("ProtocolPrefSettings/ResultNamePrefix").toString(), "Run");
    EXPECT_EQ(user->value("ProtocolPrefSettings/ResultAddUserName").toBool(), true);
    EXPECT_EQ(user->value("ProtocolPrefSettings/ResultAddDate").toBool(), true);
    EXPECT_EQ(user->value("ProtocolPrefSettings/ResultAddTime").toBool(), true);

    // And through the getters of a later run.
    restart(home);
    FKSettings settings;
    EXPECT_EQ(settings.manualLaneDetectionCount(), 18);
    EXPECT_EQ(settings.exportDelimiter(), ",");
    EXPECT_EQ(settings.printPreviewGeometry(), QRect(200, 100, 800, 600));
    EXPECT_EQ(settings.laneBandTablePrecision(), (QList<int>{-1, -1, 1, 3, -1, 1, 2, 1, 1}));
    EXPECT_TRUE(settings.recentFileList().isEmpty());
    EXPECT_TRUE(settings.laneBandTableColumnsNotDisplayed().isEmpty());
    EXPECT_EQ(settings.brannocReadoutTimeout(), 250u);
    EXPECT_FALSE(settings.brannocBusyWaitDuringReadout());
    EXPECT_EQ(settings.defaultImager(), 2);
    EXPECT_TRUE(settings.lastImportDir().isEmpty());
}

// Where no settings file can be written (a file stands where each settings
// folder should be), the start cannot write its defaults, and they are in
// effect all the same: every getter and record reads what a first start
// would have written. Nobody asked for them: nobody is told.
TEST(SettingsStores, DefaultsHoldWhereNoSettingsFileCanBeWritten)
{
    TemporaryHome home;
    TemporaryHome::writeFile(home.path("blocked"), QByteArray());
    // Both stores are pointed at a plain file. No folder can be made beneath it, so neither
    // settings file can be created.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path("blocked")));
    qputenv("LUMISTO_DATA_DIR", QFile::encodeName(home.path("blocked")));
    // Has to exist before initDefaults() runs, or a failure reported during the start would not be
    // collected.
    ReportedFailures reported;
    FKSettings().initDefaults();
    EXPECT_TRUE(reported.messages.isEmpty()) << qPrintable(reported.messages.join('\n'));

    FKSettings settings;
    EXPECT_TRUE(settings.showQuickGuidePage());
    EXPECT_EQ(settings.manualLaneDetectionCount(), 18);
    EXPECT_EQ(settings.exportDelimiter(), ",");
    EXPECT_EQ(settings.printPreviewGeometry(), QRect(200, 100, 800, 600));
    EXPECT_EQ(settings.brannocReadoutTimeout(), 250u);
    EXPECT_TRUE(settings.logYAxis());
    EXPECT_TRUE(settings.recentFileList().isEmpty());

    const ColorSettings colours = settings.colorSettings();
    // A record built without any store holds the built-in values, and serves as the reference for
    // each row of the loaded one.
    const ColorSettings factory;
    for (int row = 0; row < ColorSettings::kLayerCount; ++row) {
        EXPECT_EQ(colours.defaultColor(row), factory.defaultColor(row)) << row;
        EXPECT_EQ(colours.selectedColor(row), factory.selectedColor(row)) << row;
    }
    const AnnotationSettings annotations = settings.annotationSettings();
    const AnnotationSettings builtIn;
    for (int row = 0; row < AnnotationSettings::kRowCount; ++row)
        EXPECT_EQ(annotations.value(row), builtIn.value(row)) << row;
    // Both sides go through QFont, so the check does not depend on whether Arial is installed.
    EXPECT_EQ(annotations.font(AnnotationSettings::Font).family(), QFont("Arial").family());

    ReportSettings report;
    report.load(settings);
    EXPECT_TRUE(report.showGelImage);
    EXPECT_FALSE(report.showOneLanePerPage);
    const ProtocolPrefSettings names = settings.protocolPrefSettings();
    EXPECT_EQ(names.namePrefix, "Run");
    EXPECT_TRUE(names.addUserName);
    EXPECT_TRUE(names.addDate);
}

TEST(SettingsStores, LaterStartsKeepWhatIsStored)
{
    TemporaryHome home;
    FKSettings().initDefaults();
    restart(home);
    // Whole files are compared, so a second start may not even reorder keys or write a value in
    // another form.
    const QByteArray machineBefore = fileBytes(home.machineIni());
    const QByteArray userBefore = fileBytes(home.userIni());
    FKSettings().initDefaults();
    EXPECT_EQ(fileBytes(home.machineIni()), machineBefore);
    EXPECT_EQ(fileBytes(home.userIni()), userBefore);

    {
        FKSettings settings;
        settings.setManualLaneDetectionCount(5);
        // Three entries replace the nine defaults. The next start has to leave the short list
        // alone and not fill it up to nine again.
        settings.setLaneBandTablePrecision({0, 0, 0});
        ColorSettings colors = settings.colorSettings();
        colors.setDefaultColor(ColorSettings::Band, QColor(1, 2, 3));
        colors.save(settings);
    }
    // Restarting on both sides of initDefaults() makes it decide from what is on disk, and makes
    // the checks read what it left there.
    restart(home);
    FKSettings().initDefaults();
    restart(home);
    FKSettings settings;
    EXPECT_EQ(settings.manualLaneDetectionCount(), 5);
    EXPECT_EQ(settings.laneBandTablePrecision(), (QList<int>{0, 0, 0}));
    EXPECT_EQ(settings.colorSettings().defaultColor(ColorSettings::Band), QColor(1, 2, 3));
}

TEST(SettingsStores, UserValueHidesTheMachineValue)
{
    TemporaryHome home;
    TemporaryHome::writeFile(home.machineIni(),
                             "[Main]\nShowQuickGuidePage=false\n[Imager]\nBrannocReadoutTimeout=500\n"
                             "[ProtocolPrefSettings]\nResultAddPrefix=true\n");
    // A space in a key is written as %20 in an ini file. The 7 is planted in the wrong store: the
    // imager type is read from the machine-wide file, where initDefaults() puts 2.
    TemporaryHome::writeFile(home.userIni(), "[Imager]\nBrannocReadoutTimeout=300\nDefault%20Imager=7\n");
    FKSettings().initDefaults();

    auto user = parseIni(home.userIni());
    EXPECT_FALSE(user->contains("Main/ShowQuickGuidePage")) << "the machine-wide value counts as present";
    EXPECT_FALSE(user->contains("ProtocolPrefSettings/ResultAddPrefix"));
    // Presence is judged key by key: one key of the group in the machine-wide file does not keep
    // the others from getting their defaults.
    EXPECT_TRUE(user->contains("ProtocolPrefSettings/ResultNamePrefix"));

    restart(home);
    {
        FKSettings settings;
        EXPECT_FALSE(settings.showQuickGuidePage());
        EXPECT_EQ(settings.brannocReadoutTimeout(), 300u);
        EXPECT_TRUE(settings.protocolPrefSettings().addPrefix);
        EXPECT_EQ(settings.defaultImager(), 2) << "a per-user imager type is never read";
        // The two setters write to different stores. The page flag goes to the user file and hides
        // the machine-wide false, which stays as it was; the imager type goes to the machine-wide
        // file and leaves the user's 7 untouched.
        settings.setShowQuickGuidePage(true);
        settings.setDefaultImager(4);
    }
    restart(home);
    EXPECT_TRUE(FKSettings().showQuickGuidePage());
    EXPECT_EQ(parseIni(home.machineIni())->value("Main/ShowQuickGuidePage").toBool(), false);
    EXPECT_EQ(parseIni(home.machineIni())->value("Imager/Default Imager").toInt(), 4);
    EXPECT_EQ(parseIni(home.userIni())->value("Imager/Default Imager").toInt(), 7);
}

TEST(SettingsStores, DefaultImagerFollowsEarlierRuns)
{
    struct Case
    {
        const char* machine;
        const char* user;
        int expected;
    };
    // A stored imager type is kept if it is a usable number; 0 and "abc" count as none. Without
    // one the user file decides: a stored main window geometry shows an earlier run and gives 1,
    // otherwise the result is 2. The last case has both, and the stored 2 wins over the geometry.
    const Case cases[] = {
        {"", "", 2},
        {"", "[Main]\nGeometry=@Rect(10 20 300 400)\n", 1},
        {"[Imager]\nDefault%20Imager=0\n", "", 2},
        {"[Imager]\nDefault%20Imager=abc\n", "", 2},
        {"[Imager]\nDefault%20Imager=3\n", "", 3},
        {"[Imager]\nDefault%20Imager=2\n", "[Main]\nGeometry=@Rect(10 20 300 400)\n", 2},
    };
    for (const Case& c : cases) {
        TemporaryHome home;
        // An empty string means that the file does not exist at all, not that it is there and
        // empty.
        if (*c.machine)
            TemporaryHome::writeFile(home.machineIni(), c.machine);
        if (*c.user)
            TemporaryHome::writeFile(home.userIni(), c.user);
        FKSettings().initDefaults();
        restart(home);
        EXPECT_EQ(FKSettings().defaultImager(), c.expected) << c.machine << " | " << c.user;
    }
}

TEST(SettingsStores, ValuesComeBackAsStoredAfterARestart)
{
    TemporaryHome home;
    FKSettings().initDefaults();
    {
        FKSettings settings;
        // An ini file separates list entries with commas, so the comma inside the second path must
        // not split it into two entries.
        settings.setRecentFileList({"/data/gel 1.scn", "/data/a, b.scn"});
        settings.setRecentProtocolList({});
        // Shorter than the nine stored defaults: after the restart, entries six to nine of the old
        // array must not show up behind the new five.
        settings.setLaneBandTablePrecision({5, 4, 3, 2, 1});
        settings.setLaneProfileLastView(2.5f, 10.0f);
        settings.setLaneBandTableColumnsNotDisplayed({3});
        settings.setVolumeTableColumnsNotDisplayed({2, 11});
        settings.setMainGeometry(QRect(-5, 7, 640, 480));
        settings.setExportDelimiter("<TAB>");
        // The harness's root folder has no stored setting.
        settings.setLdtImageRootPath("/data/tests");
        // The setter has no effect that can be read back, even on the same object. The end of the
        // test also searches the file for the path.
        EXPECT_TRUE(settings.ldtImageRootPath().isEmpty());
    }
    restart(home);
    FKSettings settings;
    EXPECT_EQ(settings.recentFileList(), (QStringList{"/data/gel 1.scn", "/data/a, b.scn"}));
    EXPECT_TRUE(settings.recentProtocolList().isEmpty());
    EXPECT_EQ(settings.laneBandTablePrecision(), (QList<int>{5, 4, 3, 2, 1}));
    const QVariantList hiddenBand = settings.laneBandTableColumnsNotDisplayed();
    // A list of one is the delicate case, because an ini file does not mark a single entry as a
    // list. The size is asserted because at(0) needs an entry to exist.
    ASSERT_EQ(hiddenBand.size(), 1);
    EXPECT_EQ(hiddenBand.at(0).toInt(), 3);
    const QVariantList hiddenVolume = settings.volumeTableColumnsNotDisplayed();
    ASSERT_EQ(hiddenVolume.size(), 2);
    EXPECT_EQ(hiddenVolume.at(1).toInt(), 11);
    EXPECT_EQ(settings.mainGeometry(), QRect(-5, 7, 640, 480));
    EXPECT_EQ(settings.exportDelimiter(), "<TAB>");

    auto user = parseIni(home.userIni());
    EXPECT_EQ(user->value("LaneProfileWindow/LaneProfileLastZoom").toFloat(), 2.5f);
    EXPECT_EQ(user->value("LaneProfileWindow/LaneProfileLastPanPos").toFloat(), 10.0f);
    EXPECT_TRUE(settings.ldtImageRootPath().isEmpty());
    EXPECT_FALSE(fileBytes(home.userIni()).contains("/data/tests"));
}

// A value set on a settings object that is still alive shows in every other
// object made meanwhile, and reaches the file when its object ends, whether
// or not the file was there before. (Making a store writes the changes of
// every live store of the same file to the store's working copy.)
TEST(SettingsStores, AValueSetWhileOtherObjectsComeAndGoIsKept)
{
    for (const bool fileThere : {true, false}) {
        SCOPED_TRACE(fileThere ? "an existing file" : "no file yet");
        TemporaryHome home;
        if (fileThere)
            FKSettings().initDefaults();
        {
            // The holder stays alive through the block while temporary objects open and close the
            // same store. A temporary that writes "Other" when it ends must not drop the holder's
            // pending "AddTime", and the holder must not overwrite "Other" when it ends in turn.
            FKSettings holder;
            holder.setUserValue("Run", "AddTime", false);
            EXPECT_EQ(FKSettings().userValue("Run", "AddTime"), QVariant(false));
            FKSettings().setUserValue("Run", "Other", 3);
            EXPECT_EQ(FKSettings().userValue("Run", "AddTime"), QVariant(false));
        }
        restart(home);
        const auto ini = parseIni(home.userIni());
        // Compared as text, because a missing key would also turn into false with toBool().
        EXPECT_EQ(ini->value("Run/AddTime").toString(), QStringLiteral("false"));
        EXPECT_EQ(ini->value("Run/Other").toInt(), 3);
    }
}

TEST(SettingsStores, HandEditedFilesReadSafely)
{
    TemporaryHome home;
    TemporaryHome::writeFile(home.userIni(),
                             "[Main]\nRecentFileList=\nManualLaneDetectionCount=many\n"
                             "[LaneBandTable]\nTablePrecision\\size=2000000000\nTablePrecision\\1\\precision=4\n"
                             "[VolumeTable]\nTablePrecision\\size=-3\n");
    // initDefaults() is not called here, so the getters meet the damaged values directly.
    FKSettings settings;
    EXPECT_TRUE(settings.recentFileList().isEmpty()) << "one empty entry is an empty list";
    // Text that is not a number reads as 0. The default of 18 does not step in, because the key is
    // present.
    EXPECT_EQ(settings.manualLaneDetectionCount(), 0);
    const QList<int> precision = settings.laneBandTablePrecision();
    // The file claims two billion entries. The reader has to limit the size it believes, or it
    // would loop and allocate for all of them; the one real entry still comes through. A negative
    // size gives an empty list.
    EXPECT_LE(precision.size(), 256);
    EXPECT_EQ(precision.value(0), 4);
    EXPECT_TRUE(settings.volumeTablePrecision().isEmpty());
    EXPECT_TRUE(settings.mainGeometry().isNull());
    EXPECT_EQ(defaultLaneBandPrecision(3), 3);
    EXPECT_EQ(defaultVolumePrecision(13), 1);
    // The volume table has columns 0 to 13, so 14 is the first one outside. An index outside the
    // table gives -1, which is also a regular entry for some columns.
    EXPECT_EQ(defaultVolumePrecision(14), -1);
    EXPECT_EQ(defaultLaneBandPrecision(-1), -1);
}

TEST(ColorSettingsRecord, LoadsSavesAndFillsMissingKeys)
{
    TemporaryHome home;
    // A transparent "Lane Default" and only one of the nine keys otherwise.
    TemporaryHome::writeFile(home.userIni(), "[Colors]\nLane%20Default=16711935\nVolume%20Selected=4278255360\n");
    {
        // writeDefaults() adds the keys that are missing and leaves the two in the file alone,
        // even the transparent one.
        FKSettings settings;
        ColorSettings().writeDefaults(settings);
    }
    restart(home);
    auto user = parseIni(home.userIni());
    EXPECT_EQ(user->value("Colors/Volume Selected").toUInt(), 4278255360u) << "present keys are kept";
    EXPECT_EQ(user->value("Colors/Lane Default").toUInt(), 16711935u);
    EXPECT_EQ(user->value("Colors/Frame Default").toUInt(), 0xff0000ffu);

    FKSettings settings;
    ColorSettings colors = settings.colorSettings();
    // 16711935 is 0x00ff00ff, magenta with alpha 0. The file keeps that number, but loading forces
    // the alpha to 255, so the colour becomes visible.
    EXPECT_EQ(colors.defaultColor(ColorSettings::Lane), QColor(255, 0, 255)) << "loaded opaque";
    EXPECT_EQ(colors.defaultColor(ColorSettings::Lane).alpha(), 255);
    EXPECT_EQ(colors.selectedColor(ColorSettings::Volume), QColor(0, 255, 0));
    EXPECT_EQ(colors.defaultColor(ColorSettings::Band), QColor(255, 0, 255));
    EXPECT_EQ(colors.defaultColor(ColorSettings::MWLegend), QColor(0, 0, 0));
    EXPECT_TRUE(colors.hasSelectedColor(ColorSettings::LaneFrame));
    EXPECT_FALSE(colors.hasSelectedColor(ColorSettings::BandAttribute));
    EXPECT_EQ(colors.layerName(ColorSettings::BandAttribute), "Band Attribute");
    // Row 6 belongs to no layer and gives an invalid colour.
    EXPECT_FALSE(colors.defaultColor(6).isValid());

    ColorSettings copy = colors;
    copy.setDefaultColor(ColorSettings::LaneFrame, QColor(9, 9, 9));
    EXPECT_EQ(colors.defaultColor(ColorSettings::LaneFrame), QColor(0, 0, 255)) << "copies do not share edits";

    copy.save(settings);
    EXPECT_EQ(settings.userValue("Colors", "Frame Default").toUInt(), QColor(9, 9, 9).rgba());
    // The save stores the opaque form, so the alpha of 0 is gone from the store from here on.
    EXPECT_EQ(settings.userValue("Colors", "Lane Default").toUInt(), 0xffff00ffu) << "every key is written";
}

TEST(AnnotationSettingsRecord, LoadsSavesAndFillsMissingKeys)
{
    TemporaryHome home;
    FKSettings().initDefaults();
    {
        FKSettings settings;
        const AnnotationSettings fresh = settings.annotationSettings();
        EXPECT_EQ(fresh.color(AnnotationSettings::TextColor), QColor(255, 0, 0));
        EXPECT_EQ(fresh.color(AnnotationSettings::TextBackgroundColor).alpha(), 0);
        EXPECT_EQ(fresh.font(AnnotationSettings::Font).family(), "Arial");
        EXPECT_EQ(fresh.intValue(AnnotationSettings::PointSize), 22);
        EXPECT_EQ(fresh.intValue(AnnotationSettings::ArrowSize), 10);

        AnnotationSettings changed = fresh;
        changed.setValue(AnnotationSettings::TextColor, QColor(0, 0, 255));
        changed.setValue(AnnotationSettings::PointSize, 14);
        EXPECT_EQ(fresh.intValue(AnnotationSettings::PointSize), 22) << "copies do not share edits";
        // Only the copy was edited; handing it to the settings is what stores the changes.
        settings.setAnnotationSettings(changed);
    }
    restart(home);
    {
        const AnnotationSettings loaded = FKSettings().annotationSettings();
        EXPECT_EQ(loaded.color(AnnotationSettings::TextColor), QColor(0, 0, 255));
        EXPECT_EQ(loaded.intValue(AnnotationSettings::PointSize), 14);
    }

    // A second home, whose user file holds nothing but a font, shows that the missing keys are
    // filled in around it.
    TemporaryHome other;
    TemporaryHome::writeFile(other.userIni(), "[Annotations]\nFont=\"Courier New,30,-1,5,75,0,0,0,0,0\"\n");
    {
        FKSettings settings;
        AnnotationSettings().writeDefaults(settings);
    }
    restart(other);
    auto user = parseIni(other.userIni());
    EXPECT_EQ(user->value("Annotations/Font").toString(), "Courier New,30,-1,5,75,0,0,0,0,0");
    user->beginGroup("Annotations");
    // The font that was there plus five added keys.
    EXPECT_EQ(user->childKeys().size(), 6);
}

TEST(AnnotationSettingsRecord, DamagedColoursFallBackToTheBuiltInOnes)
{
    // The store keeps a colour as its serialised form, colour model first
    // (\x1 is RGB); a damaged file may hold any model there, or no colour.
    struct Case
    {
        const char* ini;
        QColor text, background, arrow;
    };
    const QColor red(255, 0, 0);
    const QColor clear(0, 0, 0, 0);
    // In the first case the model bytes \x9 and \0 are rejected, so text and background fall back,
    // while \x1 is accepted and the arrow keeps its stored green. In the second, "12" and "no
    // colour" name no colour but "#0000ff" does. In the third, one value has a bad model byte, one
    // breaks off before the model, and the background key is missing altogether; each gets its
    // built-in colour.
    const Case cases[] = {
        {"TextColor=@Variant(\\0\\0\\0\\x43\\x9\\xff\\xff\\0\\0\\xff\\xff\\0\\0\\0\\0)\n"
         "TextBackgroundColor=@Variant(\\0\\0\\0\\x43\\0\\xff\\xff\\0\\0\\0\\0\\0\\0\\0\\0)\n"
         "ArrowColor=@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff\\0\\0\\xff\\xff\\0\\0\\0\\0)\n",
         red, clear, QColor(0, 255, 0)},
        {"TextColor=12\nTextBackgroundColor=no colour\nArrowColor=#0000ff\n", red, clear, QColor(0, 0, 255)},
        {"TextColor=@Variant(\\0\\0\\0\\x43\\x80)\nArrowColor=@Variant(\\0\\0\\0\\x43)\n", red, clear, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        TemporaryHome home;
        TemporaryHome::writeFile(home.userIni(), QByteArray("[Annotations]\n") + c.ini);
        FKSettings settings;
        const AnnotationSettings loaded = settings.annotationSettings();
        EXPECT_EQ(loaded.color(AnnotationSettings::TextColor), c.text);
        EXPECT_EQ(loaded.color(AnnotationSettings::TextBackgroundColor), c.background);
        EXPECT_EQ(loaded.color(AnnotationSettings::ArrowColor), c.arrow);
        // What is saved again is an intact colour.
        settings.setAnnotationSettings(loaded);
        EXPECT_EQ(settings.annotationSettings().color(AnnotationSettings::TextColor), c.text);
    }
}

TEST(ReportSettingsRecord, LoadsSavesAndFillsMissingKeys)
{
    TemporaryHome home;
    // "3, 9" arrives as a list of texts, the second with a leading space, and still has to hide
    // columns 3 and 9.
    TemporaryHome::writeFile(home.userIni(),
                             "[Report]\nShow%20Notes=false\nShow%20Lane%20Analysis%20Settings=false\n"
                             "Not%20Shown%20Vol%20Cols=3, 9\n");
    FKSettings().initDefaults();
    restart(home);

    FKSettings settings;
    ReportSettings report;
    report.load(settings);
    EXPECT_FALSE(report.showNotes) << "present keys are kept";
    EXPECT_TRUE(report.showGelImage);
    EXPECT_FALSE(report.showOneLanePerPage);
    EXPECT_TRUE(report.laneTables.isEmpty());
    EXPECT_EQ(report.shownBandColumns(), (QVariantList{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Columns 0 to 13 without the hidden 3 and 9.
    EXPECT_EQ(report.shownVolumeColumns(), (QVariantList{0, 1, 2, 4, 5, 6, 7, 8, 10, 11, 12, 13}));

    // The hidden columns may come in any order, and 42, which is no column, is ignored: 0 to 8
    // without 8 and 0 leaves 1 to 7.
    report.notShownBandColumns = {8, 0, 42};
    EXPECT_EQ(report.shownBandColumns(), (QVariantList{1, 2, 3, 4, 5, 6, 7}));
    report.laneTables = "1-3, 5";
    report.save(settings);
    EXPECT_EQ(settings.userValue("Report", "Show Lane Analysis Settings").toBool(), false)
        << "saved as loaded, though no dialog changes it";

    ReportSettings reloaded;
    // Loaded through the same settings object, so this checks the round trip through the store
    // without waiting for the file.
    reloaded.load(settings);
    EXPECT_EQ(reloaded.laneTables, "1-3, 5");
    EXPECT_EQ(reloaded.shownBandColumns(), (QVariantList{1, 2, 3, 4, 5, 6, 7}));

    // Never loaded, so these are the values the record is built with.
    ReportSettings defaults;
    EXPECT_TRUE(defaults.showAllLaneTables);
    EXPECT_TRUE(defaults.notShownVolumeColumns.isEmpty());
}
