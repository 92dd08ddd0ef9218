// The shell's own dialogs: Preferences, Start Page, the Help commands and the
// style sheet editor.
#include "FileBytes.h"
#include "HeldInPlaceWrite.h"
#include "ReportedFailures.h"
#include "ScanFiles.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"
#include "TestMounts.h"

#include "app/MainWindow.h"
#include "app/PreferencesDialog.h"
#include "app/PreferencesDialogColors.h"
#include "app/PreferencesDialogProtocol.h"
#include "app/StartupGuideDialog.h"
#include "app/StyleSheetEditor.h"
#include "imagers/ImagerManager.h"
#include "items/GraphicsLaneFrameItem.h"
#include "settings/FKSettings.h"
#include "settings/HeldSettingsRetry.h"
#include "settings/SettingsTurn.h"
#include "widgets/ColorComboBox.h"
#include "widgets/StatusBar.h"
#include "widgets/StatusBarWidget.h"
#include "widgets/LinkedLabel.h"
#include "widgets/LinkedTextLabel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>

namespace {

// The widget is painted in every run, because grab() comes before the look at the variable; only
// the saving depends on LUMISTO_SCREENSHOT_DIR. The folder must exist already, since
// QImage::save() creates none, and its result is not looked at, so a shot that cannot be written
// fails no test.
void saveShot(QWidget& widget, const QString& name)
{
    const QImage shot = widget.grab().toImage();
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(name));
}

// Finds a control by its object name at any depth below the parent. A miss is recorded with the
// name, and the null pointer still goes back to the caller: ASSERT_NE cannot stand here, as it
// returns without a value. Renaming a control in the dialogs therefore means renaming it in these
// tests too.
template <typename T>
T* child(QWidget& parent, const char* name)
{
    T* found = parent.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Records what the colour previews hand to the documents.
class RecordingWindow : public MainWindow
{
public:
    // The override does not call the base class, so a preview reaches no document. Each call
    // appends a whole ColorSettings, so the size of the list counts the previews and back() is the
    // state the documents were told last.
    void applyColorSettings(const ColorSettings& colors) override { applied.push_back(colors); }
    std::vector<ColorSettings> applied;
};

// Takes the addresses the program hands to the desktop instead of opening them.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // QDesktopServices::openUrl() calls the handler by the slot's name, so "open" must stay the
    // name of the public slot below, and the class needs Q_OBJECT and the moc file included at the
    // end of this source.
    UrlRecorder()
    {
        for (const char* scheme : {"file", "https", "http"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // The handlers hold for the whole program, not for one window. Without taking them back, later
    // tests would not get the desktop's own handling again.
    ~UrlRecorder() override
    {
        for (const char* scheme : {"file", "https", "http"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

struct Home
{
    TemporaryHome home;
    // The member is built before this body runs, so the defaults are written with the temporary
    // home already in place. Tests that need a settings file with exact contents use TemporaryHome
    // alone, as the defaults would add keys to it.
    Home() { FKSettings().initDefaults(); }
};

QVariant userValue(const QString& group, const QString& key)
{
    return FKSettings().userValue(group, key);
}

// Reads a colour back from its stored number. An opaque colour does not fit a signed 32-bit
// integer, hence toLongLong(): 4278255360 is 0xFF00FF00, pure green. The mask lets the same colour
// stored as the negative number -16711936 read alike. The alpha is dropped, so the result is
// always opaque, and a missing key reads as black.
QColor storedColor(const QString& key)
{
    const QRgb argb = static_cast<QRgb>(userValue(QStringLiteral("Colors"), key).toLongLong() & 0xffffffffLL);
    return QColor(qRed(argb), qGreen(argb), qBlue(argb));
}

// Writes the form storedColor() reads: alpha, red, green and blue in one unsigned number. Dark
// cyan, (0, 128, 128), becomes 0xFF008080, stored as 4278222976.
void storeColor(const QString& key, const QColor& color)
{
    FKSettings().setUserValue(QStringLiteral("Colors"), key, static_cast<uint>(color.rgba()));
}

} // namespace

// ---------------------------------------------------------------- Preferences

namespace {

const QString kProtocolGroup = QStringLiteral("ProtocolPrefSettings");

// The row is the index in the dialog's list of items, and the flag tells which of the page's two
// colour boxes edits the key. A row without a selected colour has one entry in the table below, a
// row with one has two.
struct ColorRow
{
    int row;
    bool selected;
    const char* key;
};

// Every colour the page edits, against the key it is stored under.
const ColorRow kColorRows[] = {
    {0, false, "Frame Default"}, {0, true, "Frame Selected"}, {1, false, "Lane Default"},
    {1, true, "Lane Selected"},  {2, false, "Band Default"},  {3, false, "Band Attributes"},
    {4, false, "MW Legend"},     {5, false, "Volume Default"}, {5, true, "Volume Selected"},
};

// A colour no standard entry has, different for each row.
QColor storedColorOf(const ColorRow& row)
{
    // The red part separates the rows and the green part the two boxes of a row: row 0 default
    // gives (10, 100, 33), row 5 selected gives (110, 200, 33). As no list entry matches, the box
    // has to show "Custom", and a mixed-up key shows as a wrong colour.
    return QColor(10 + 20 * row.row, row.selected ? 200 : 100, 33);
}

// The flags are stored as one off and three on, which changeEverything() relies on: flipping all
// four leaves exactly the prefix on, so at least one part of the name stays checked throughout.
void storeEveryPreference()
{
    FKSettings settings;
    settings.setUserValue(kProtocolGroup, QStringLiteral("ResultAddPrefix"), false);
    settings.setUserValue(kProtocolGroup, QStringLiteral("ResultNamePrefix"), QStringLiteral("Gel"));
    settings.setUserValue(kProtocolGroup, QStringLiteral("ResultAddUserName"), true);
    settings.setUserValue(kProtocolGroup, QStringLiteral("ResultAddDate"), true);
    settings.setUserValue(kProtocolGroup, QStringLiteral("ResultAddTime"), true);
    for (const ColorRow& row : kColorRows)
        storeColor(QLatin1String(row.key), storedColorOf(row));
}

// The page has one pair of boxes for all items, and they show the item that is current in the
// list. Set the list's row before reading or changing a box.
ColorComboBox* colorBox(PreferencesDialog& dialog, bool selected)
{
    return child<ColorComboBox>(dialog, selected ? "selectedColorComboBox" : "defaultColorComboBox");
}

// Changes every control of both pages: each flag flipped, the prefix
// retyped, and every colour set to a standard colour.
void changeEverything(PreferencesDialog& dialog)
{
    // The prefix goes first because it is the one flag stored as off. The page refuses to uncheck
    // the last checked part, so with the prefix still off the third of the other clicks would be
    // undone and that flag would not change.
    child<QCheckBox>(dialog, "prefixCheckBox")->click();
    child<QCheckBox>(dialog, "userNameCheckBox")->click();
    child<QCheckBox>(dialog, "dateCheckBox")->click();
    child<QCheckBox>(dialog, "timeCheckBox")->click();
    child<QLineEdit>(dialog, "prefixLineEdit")->setText(QStringLiteral("Blot"));
    auto* list = child<QListWidget>(dialog, "itemsListWidget");
    for (const ColorRow& row : kColorRows) {
        // The row must be current before the box changes, or the colour would go to the item
        // chosen before. The standard colours differ from everything storedColorOf() gives, so
        // each of the nine entries is a real change and sends one preview.
        list->setCurrentRow(row.row);
        ColorComboBox* box = colorBox(dialog, row.selected);
        box->setCurrentIndex(box->findColor(row.selected ? Qt::darkGreen : Qt::darkCyan));
    }
}

} // namespace

// Goes round the whole way: values stored through the settings must appear in the controls, and
// changed controls must come back as stored values after OK. The settings are read anew for each
// comparison, not taken from the dialog.
TEST(Preferences, EveryControlShowsItsStoredKeyAndOkStoresWhatChanged)
{
    Home home;
    storeEveryPreference();
    RecordingWindow window;
    PreferencesDialog dialog(&window, &window);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preferences"));
    EXPECT_TRUE(window.applied.empty()) << "opening the dialog changes nothing in the documents";

    struct FlagRow
    {
        const char* control;
        const char* key;
    };
    const FlagRow flags[] = {{"prefixCheckBox", "ResultAddPrefix"},
                             {"userNameCheckBox", "ResultAddUserName"},
                             {"dateCheckBox", "ResultAddDate"},
                             {"timeCheckBox", "ResultAddTime"}};
    for (const FlagRow& row : flags) {
        EXPECT_EQ(child<QCheckBox>(dialog, row.control)->isChecked(),
                  userValue(kProtocolGroup, QLatin1String(row.key)).toBool())
            << row.control;
    }
    EXPECT_EQ(child<QLineEdit>(dialog, "prefixLineEdit")->text(), QStringLiteral("Gel"));
    // The name is shown but cannot be edited, because its flag is stored as off.
    EXPECT_FALSE(child<QLineEdit>(dialog, "prefixLineEdit")->isEnabled());
    auto* list = child<QListWidget>(dialog, "itemsListWidget");
    for (const ColorRow& row : kColorRows) {
        list->setCurrentRow(row.row);
        EXPECT_EQ(colorBox(dialog, row.selected)->currentColor(), storedColorOf(row)) << row.key;
        EXPECT_EQ(colorBox(dialog, row.selected)->currentText(), QStringLiteral("Custom")) << row.key;
    }

    changeEverything(dialog);
    // Nine table entries make nine calls: moving through the list sends none, and each change of a
    // box sends exactly one.
    EXPECT_EQ(window.applied.size(), std::size(kColorRows)) << "each colour change shows at once";
    dialog.onOk();

    // Every flag was flipped, so the one stored as off is now the only one on. The comparison with
    // QLatin1String compares the text of the key, not the address of the literal.
    for (const FlagRow& row : flags)
        EXPECT_EQ(userValue(kProtocolGroup, QLatin1String(row.key)).toBool(), row.key == QLatin1String("ResultAddPrefix"))
            << row.key;
    EXPECT_EQ(userValue(kProtocolGroup, QStringLiteral("ResultNamePrefix")).toString(), QStringLiteral("Blot"));
    for (const ColorRow& row : kColorRows)
        EXPECT_EQ(storedColor(QLatin1String(row.key)), QColor(row.selected ? Qt::darkGreen : Qt::darkCyan)) << row.key;
}

TEST(Preferences, EveryWayOutButOkStoresNothingAndPutsTheStoredColoursBack)
{
    Home home;
    storeEveryPreference();
    // Three ways a user leaves without OK. All must end as Rejected and behave alike, so a new way
    // out belongs in this table.
    const std::vector<std::pair<const char*, std::function<void(PreferencesDialog&)>>> exits = {
        {"Cancel", [](PreferencesDialog& d) { d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click(); }},
        {"Escape", [](PreferencesDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close button", [](PreferencesDialog& d) { d.close(); }},
    };
    for (const auto& exit : exits) {
        // Window and dialog are new for each way out, so the count of previews starts at zero. The
        // settings are kept across the rounds: had one way out stored something, the next round
        // would start from it and the checks of the stored values would fail.
        RecordingWindow window;
        PreferencesDialog dialog(&window, &window);
        dialog.show();
        changeEverything(dialog);
        // Taken after the changes and before the exit, so that the difference counts just what the
        // exit sends: one call that puts all colours back together, not one for each colour.
        const size_t previews = window.applied.size();
        exit.second(dialog);
        EXPECT_FALSE(dialog.isVisible()) << exit.first;
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << exit.first;
        ASSERT_EQ(window.applied.size(), previews + 1) << exit.first;
        for (const ColorRow& row : kColorRows) {
            const ColorSettings& restored = window.applied.back();
            // Compares the colours handed to the documents with the stored ones for every entry;
            // the check after it makes sure the settings themselves were not touched by the
            // previews.
            EXPECT_EQ(row.selected ? restored.selectedColor(row.row) : restored.defaultColor(row.row),
                      storedColorOf(row))
                << exit.first << " " << row.key;
            EXPECT_EQ(storedColor(QLatin1String(row.key)), storedColorOf(row)) << exit.first;
        }
        EXPECT_EQ(userValue(kProtocolGroup, QStringLiteral("ResultNamePrefix")).toString(), QStringLiteral("Gel"));
        EXPECT_FALSE(userValue(kProtocolGroup, QStringLiteral("ResultAddPrefix")).toBool());
        EXPECT_TRUE(userValue(kProtocolGroup, QStringLiteral("ResultAddTime")).toBool());
    }

    // Nothing previewed: nothing to put back.
    RecordingWindow window;
    PreferencesDialog dialog(&window, &window);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(window.applied.empty());
}

// OK writes only what the user changed, whatever the dialog showed: while a
// settings file is not known (another program's save holds it), the colours
// and names it shows in its place are stand-ins, and OK without a change
// leaves both files as they were, byte for byte, the lab's colour shown
// through them included; a colour the user changed is the one key written,
// held until the file is free where it is the file not known.
TEST(Preferences, OkWritesOnlyWhatTheUserChangedWhileAFileIsNotKnown)
{
    // The three flags are combined freely below, which gives eight rounds: either file held, with
    // a user's file of a first start or of a returning member, with and without a change.
    struct Row
    {
        bool machineWide; // which file another program's save holds
        bool returning;   // the member ran the program before
        bool change;      // he changes the lane frame's colour
    };
    std::vector<Row> rows;
    for (const bool machineWide : {true, false})
        for (const bool returning : {false, true})
            for (const bool change : {false, true})
                rows.push_back({machineWide, returning, change});
    // The text is what QSettings itself would read: a space in a key is written as %20, so the
    // first entry is "Colors/Band Default", with opaque green, 0xFF00FF00, as its value. The test
    // compares the file byte for byte later, so spacing and line ends matter here.
    const QByteArray lab = "[Colors]\nBand%20Default=4278255360\n\n[Main]\nManualLaneDetectionCount=12\n";
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.machineWide ? "the lab's file" : "the user's file") + " held, "
                     + (row.returning ? "a returning member" : "a first start") + (row.change ? ", a change" : ""));
        // TemporaryHome and not Home: writing the program's defaults would put keys into the files
        // that the byte comparisons and the list of expected keys do not allow for.
        TemporaryHome home;
        // A returning member has a colour of his own, 4278190335 or 0xFF0000FF, opaque blue, and a
        // window geometry in the form QSettings uses for a QRect. Both must survive when another
        // key is written into the same file.
        const QByteArray own = row.returning
            ? QByteArray("[Colors]\nLane%20Default=4278190335\n\n[Main]\nGeometry=@Rect(10 20 800 600)\n")
            : QByteArray("[Main]\nShowQuickGuidePage=false\n");
        TemporaryHome::writeFile(home.machineIni(), lab);
        TemporaryHome::writeFile(home.userIni(), own);
        ScriptedDialogs dialogs;
        HeldSettingsRetry retry;
        RecordingWindow window;
        const QString held = row.machineWide ? home.machineIni() : home.userIni();
        {
            // The program wrote the file before: its turn file lies beside it.
            SettingsTurn earlier;
            // Taking the turn and letting it go at the end of the block leaves the turn file
            // behind. The open() below has no O_CREAT, so it depends on this step.
            ASSERT_EQ(earlier.takeFor(held, SettingsTurn::Scope::Shared, 1000), SettingsTurn::Outcome::Taken);
        }
        const QFileInfo info(held);
        // The turn file is hidden beside the settings file: for "Lumisto.ini" it is
        // ".Lumisto.ini.turn" in the same folder.
        UniqueFd turn(::open(QFile::encodeName(info.absolutePath() + "/." + info.fileName() + ".turn").constData(),
                             O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(turn.valid());
        // A flock() belongs to the opened file, not to the process, so this descriptor shuts out
        // the program's own attempts within the same process just as another program's lock would.
        ASSERT_EQ(::flock(turn.get(), LOCK_EX), 0);
        // The held save is given the bytes the file already has. When it ends, the file should be
        // as before, and whatever differs afterwards came from the dialog.
        auto save = std::make_unique<HeldInPlaceWrite>(held, row.machineWide ? lab : own);
        {
            // The dialog lives and dies inside this block while the file is still held, so OK has
            // to cope with a file it cannot have yet, and nothing it does can wait for the release
            // below.
            PreferencesDialog dialog(&window, &window);
            dialog.show();
            if (!row.change)
                saveShot(dialog, QStringLiteral("preferences-while-%1-held-%2.png")
                                     .arg(row.machineWide ? "lab" : "user", row.returning ? "returning" : "first"));
            if (row.change) {
                // Row 0 with the default box is the key "Frame Default", which neither file holds,
                // so its appearance afterwards shows that the change was written.
                child<QListWidget>(dialog, "itemsListWidget")->setCurrentRow(0);
                ColorComboBox* box = colorBox(dialog, false);
                box->setCurrentIndex(box->findColor(Qt::darkCyan));
            }
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
        // The order matters: the save ends and the lock goes before the retry runs. A retry made
        // earlier would find the file still held, and the change would not be in it for the checks
        // below.
        save.reset();
        turn.reset();
        retry.tryNow();

        EXPECT_TRUE(dialogs.messages().isEmpty()) << qPrintable(dialogs.lastText());
        EXPECT_EQ(TemporaryHome::storedValue(home.machineIni(), QStringLiteral("Colors/Band Default")).toLongLong(),
                  4278255360LL);
        // Holds for all eight rounds: a colour the user changes goes to his own file, also when it
        // is the lab's file that was held.
        EXPECT_EQ(bytesOf(home.machineIni()), lab);
        if (!row.change) {
            EXPECT_EQ(bytesOf(home.userIni()), own);
            continue;
        }
        // The one key changed joins what the file held.
        QSettings written(home.userIni(), QSettings::IniFormat);
        QStringList keys = written.allKeys();
        keys.sort();
        QStringList expected = row.returning ? QStringList{"Colors/Lane Default", "Main/Geometry"}
                                             : QStringList{"Main/ShowQuickGuidePage"};
        expected << QStringLiteral("Colors/Frame Default");
        expected.sort();
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(storedColor(QStringLiteral("Frame Default")), QColor(Qt::darkCyan));
        if (row.returning) {
            EXPECT_EQ(written.value(QStringLiteral("Main/Geometry")).toRect(), QRect(10, 20, 800, 600));
        }
    }
}

TEST(Preferences, ProtocolPageKeepsOnePartAndACleanPrefix)
{
    Home home;
    FKSettings settings;
    settings.setUserValue(kProtocolGroup, QStringLiteral("ResultAddPrefix"), true);
    settings.setUserValue(kProtocolGroup, QStringLiteral("ResultNamePrefix"), QStringLiteral("Run"));
    settings.setUserValue(kProtocolGroup, QStringLiteral("ResultAddUserName"), false);
    MainWindow window;
    PreferencesDialog dialog(&window, &window);
    dialog.show();
    auto* example = child<QLabel>(dialog, "exampleLabel");
    // The pattern covers the whole label, from \A to \z. With the user name off, the example is
    // the prefix, the day and a time such as "09hr 05min", so a stray part or a doubled space
    // fails.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\ARun %1 \\d\\dhr \\d\\dmin\\z").arg(today)).match(example->text()).hasMatch())
        << example->text().toStdString();

    // The last checked part cannot be unchecked.
    child<QCheckBox>(dialog, "prefixCheckBox")->click();
    child<QCheckBox>(dialog, "dateCheckBox")->click();
    auto* time = child<QCheckBox>(dialog, "timeCheckBox");
    // Prefix and date were just switched off and the user name was stored as off, so the time is
    // the only part left. The click has to be undone both in the box and in the values the page
    // hands out.
    time->click();
    EXPECT_TRUE(time->isChecked());
    EXPECT_TRUE(dialog.protocolPage()->preferences().addTime);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\A\\d\\dhr \\d\\dmin\\z")).match(example->text()).hasMatch())
        << example->text().toStdString();

    // Characters a file name cannot hold do not appear; an empty prefix becomes "Run".
    child<QCheckBox>(dialog, "prefixCheckBox")->click();
    auto* prefix = child<QLineEdit>(dialog, "prefixLineEdit");
    prefix->clear();
    prefix->setFocus();
    // Typed key by key, as a user would, into a field that is enabled again because the prefix was
    // just switched back on. Of the thirteen characters only G, e, l and the backslash remain; the
    // colon, question mark, angle brackets, both quotes, slash, bar and asterisk are dropped.
    QTest::keyClicks(prefix, QStringLiteral("Ge:l?<>'/\"|*\\"));
    EXPECT_EQ(prefix->text(), QStringLiteral("Gel\\"));
    EXPECT_EQ(dialog.protocolPage()->preferences().namePrefix, QStringLiteral("Gel\\"));
    prefix->clear();
    // Sent by hand in place of Return or the loss of focus. An empty field is allowed while the
    // user is editing; only the end of the editing puts "Run" back.
    emit prefix->editingFinished();
    EXPECT_EQ(prefix->text(), QStringLiteral("Run"));
    EXPECT_EQ(dialog.protocolPage()->preferences().namePrefix, QStringLiteral("Run"));
}

TEST(Preferences, ColorsPageOffersOneCustomEntryAndSelectedColoursWhereTheyExist)
{
    Home home;
    ScriptedDialogs dialogs;
    RecordingWindow window;
    PreferencesDialog dialog(&window, &window);
    dialog.show();
    auto* list = child<QListWidget>(dialog, "itemsListWidget");
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    // The order is part of the check: kColorRows refers to the items by these positions, as do the
    // numbers used in the tests.
    EXPECT_EQ(names, QStringList({"Lane Frame", "Lane", "Band", "Band Attribute", "MW Legend", "Volume"}));

    for (int row = 0; row < list->count(); ++row) {
        list->setCurrentRow(row);
        // The same rows that have a selected entry in kColorRows: Lane Frame, Lane and Volume. The
        // box, its button and its label have to agree.
        const bool has = row == 0 || row == 1 || row == 5;
        EXPECT_EQ(child<QComboBox>(dialog, "selectedColorComboBox")->isEnabled(), has) << row;
        EXPECT_EQ(child<QPushButton>(dialog, "selectedColorButton")->isEnabled(), has) << row;
        EXPECT_EQ(child<QLabel>(dialog, "selectedColorLabel")->isEnabled(), has) << row;
    }
    EXPECT_TRUE(window.applied.empty()) << "moving through the list changes no colour";

    list->setCurrentRow(2);
    ColorComboBox* box = colorBox(dialog, false);
    // The number of entries before a custom colour has been chosen for this item; the checks below
    // measure against it.
    const int standard = box->count();
    dialogs.chooseColor(QColor(Qt::darkGreen));
    child<QPushButton>(dialog, "defaultColorButton")->click();
    EXPECT_EQ(box->count(), standard) << "a standard colour is picked from the list";
    EXPECT_EQ(box->currentText(), QStringLiteral("Dark green"));
    dialogs.chooseColor(QColor(1, 2, 3));
    child<QPushButton>(dialog, "defaultColorButton")->click();
    dialogs.chooseColor(QColor(4, 5, 6));
    child<QPushButton>(dialog, "defaultColorButton")->click();
    // Two custom colours were chosen one after the other, yet the list grew by one entry: the
    // second replaced the first, and the entry holds (4, 5, 6).
    EXPECT_EQ(box->count(), standard + 1);
    EXPECT_EQ(box->currentText(), QStringLiteral("Custom"));
    EXPECT_EQ(box->currentColor(), QColor(4, 5, 6));
    child<QPushButton>(dialog, "defaultColorButton")->click(); // cancelled
    EXPECT_EQ(box->currentColor(), QColor(4, 5, 6));
    // Dark green and the two custom colours make three calls; the cancelled colour dialog sent
    // none.
    ASSERT_EQ(window.applied.size(), 3u);
    EXPECT_EQ(window.applied.back().defaultColor(2), QColor(4, 5, 6));

    dialog.tabs()->setCurrentIndex(1);
    list->setCurrentRow(0);
    saveShot(dialog, QStringLiteral("preferences-colors.png"));
    dialog.tabs()->setCurrentIndex(0);
    saveShot(dialog, QStringLiteral("preferences-protocol.png"));
}

TEST(Preferences, EditMenuRunsTheDialogModally)
{
    Home home;
    MainWindow window;
    auto* action = window.findChild<QAction*>(QStringLiteral("actionPreferences"));
    ASSERT_NE(action, nullptr);
    bool wasModal = false;
    // Has to be queued before the action is triggered: a modal dialog keeps trigger() from
    // returning, and the timer fires in the dialog's own event loop. Rejecting the dialog there is
    // what lets the test go on.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<PreferencesDialog*>(QApplication::activeModalWidget());
        wasModal = dialog != nullptr;
        if (dialog)
            dialog->reject();
    });
    action->trigger();
    EXPECT_TRUE(wasModal);
}

// The user's settings folder on a full disk: the colour chosen is told as not
// saved, once and with its cause, even after the report at start; it holds
// for the rest of the run, so the open documents, a scan opened next and the
// dialog opened again all show it.
TEST(Preferences, AChangeAFullDiskCannotTakeIsToldOnceAndEveryWindowAgrees)
{
    SmallDisk disk(256);
    if (!disk.isMounted())
        GTEST_SKIP() << qPrintable(disk.whyNotMounted());
    TemporaryHome home;
    // Comes after the temporary home and before the first use of the settings, so the user's file
    // lands on the small disk. The defaults are written while there is still room, which leaves a
    // file with an old colour to compare with later.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(disk.path()));
    FKSettings().initDefaults();
    const QString ini = disk.path(QStringLiteral("Varnel/Lumisto.ini"));
    const QColor stored = FKSettings().colorSettings().defaultColor(1);
    // Choosing a colour already in effect would be no change, and OK would have nothing to store.
    ASSERT_NE(stored, QColor(Qt::green));
    QFile filler(disk.path(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(1024, 'x');
    // Each block is flushed at once, since QFile buffers and write() alone could succeed on a full
    // disk. The loop ends with the first block that no longer fits, and the filler keeps its space
    // for the rest of the test.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    ReportedFailures reported;
    FKSettings().setMainGeometry(QRect(1, 2, 3, 4)); // the one report at start
    ASSERT_EQ(reported.messages.size(), 1);

    ScriptedDialogs dialogs;
    RecordingWindow window;
    {
        PreferencesDialog dialog(&window, &window);
        dialog.show();
        child<QListWidget>(dialog, "itemsListWidget")->setCurrentRow(1);
        ColorComboBox* box = colorBox(dialog, false);
        box->setCurrentIndex(box->findColor(Qt::green));
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    ASSERT_EQ(dialogs.messages().size(), 1) << qPrintable(dialogs.lastText());
    EXPECT_EQ(dialogs.messages()[0].kind, DialogHandler::MessageKind::Warning);
    EXPECT_TRUE(dialogs.lastText().startsWith(
        QStringLiteral("The preferences could not be saved to '%1'; the change holds only until the program ends.\n")
            .arg(ini)))
        << qPrintable(dialogs.lastText());
    EXPECT_TRUE(dialogs.lastText().contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << qPrintable(dialogs.lastText());
    // Still the one report from before the dialog: the failed change is told by the dialog's box
    // alone, not by the general report as well.
    EXPECT_EQ(reported.messages.size(), 1) << qPrintable(reported.messages.join('\n'));
    // Reads the file itself and not the settings in memory: on the disk the old colour remains.
    // Only red, green and blue are compared, as the mask cuts off the alpha.
    EXPECT_EQ(TemporaryHome::storedValue(ini, QStringLiteral("Colors/Lane Default")).toLongLong() & 0xffffff,
              stored.rgb() & 0xffffff);

    ASSERT_FALSE(window.applied.empty());
    EXPECT_EQ(window.applied.back().defaultColor(1), QColor(Qt::green)) << "the open documents";
    // Built without the dialog or the window having a part in it, so its green can only come from
    // the settings, which keep the unsaved value for the run.
    const GraphicsLaneFrameItem newScan(OstrelNative::LaneFrame(OstrelNative::RectF(0, 0, 100, 100)), nullptr);
    EXPECT_EQ(newScan.colorSettings().defaultColor(1), QColor(Qt::green)) << "a scan opened next";
    const size_t applied = window.applied.size();
    PreferencesDialog again(&window, &window);
    again.show();
    child<QListWidget>(again, "itemsListWidget")->setCurrentRow(1);
    EXPECT_EQ(colorBox(again, false)->currentColor(), QColor(Qt::green)) << "the dialog opened again";
    colorBox(again, false)->setCurrentIndex(colorBox(again, false)->findColor(Qt::red));
    again.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    // One call for the red preview and one for putting it back. What comes back is the green in
    // effect, not the older colour that the file still holds.
    ASSERT_EQ(window.applied.size(), applied + 2);
    EXPECT_EQ(window.applied.back().defaultColor(1), QColor(Qt::green)) << "Cancel puts back the colour in effect";
    EXPECT_EQ(dialogs.messages().size(), 1);
}

// ---------------------------------------------------------------- Start Page

TEST(StartPage, ShownAtStartOnlyWhenAskedForAndNoFileWasGiven)
{
    struct Case
    {
        bool setting;
        bool filesGiven;
        bool shown;
    };
    // The type is named for each entry because a plain nested brace list would give the loop
    // nothing to deduce it from. Every case gets its own home and window, so no page or setting
    // carries over.
    for (const Case& c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
        Home home;
        FKSettings().setShowQuickGuidePage(c.setting);
        MainWindow window;
        window.show();
        window.showStartPageOnStart(c.filesGiven);
        EXPECT_EQ(window.startPage() != nullptr, c.shown) << c.setting << c.filesGiven;
        if (window.startPage()) {
            EXPECT_TRUE(window.startPage()->isVisible());
            // The page blocks the other windows, yet showing it does not block the caller: the
            // test goes on here while the page is still visible.
            EXPECT_EQ(window.startPage()->windowModality(), Qt::ApplicationModal);
            EXPECT_EQ(window.startPage()->windowTitle(), QStringLiteral("Start Page"));
        }
    }
}

TEST(StartPage, OneAtATimeAndGoneWhenClosed)
{
    Home home;
    MainWindow window;
    window.show();
    auto* action = window.findChild<QAction*>(QStringLiteral("actionQuickStart"));
    ASSERT_NE(action, nullptr);
    action->trigger();
    // A QPointer turns null when the page is deleted, which lets the test look at the page after
    // closing it without touching a dead object.
    QPointer<StartupGuideDialog> page = window.startPage();
    ASSERT_TRUE(page);
    action->trigger();
    EXPECT_EQ(window.startPage(), page.data());

    // Unchecking stores the choice at once, before the page closes.
    auto* show = child<QCheckBox>(*page, "showCheckBox");
    EXPECT_EQ(show->isChecked(), FKSettings().showQuickGuidePage());
    // The comparison that follows is with the box itself, so it holds whatever the default of the
    // setting is.
    show->click();
    EXPECT_EQ(FKSettings().showQuickGuidePage(), show->isChecked());
    page->close();
    // Closing the page only schedules its deletion. No event loop runs in the test, so the pending
    // deletions have to be delivered by hand before the pointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(window.startPage(), nullptr);
}

TEST(StartPage, RecentImagesOpenFromTheirLinks)
{
    Home home;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    // The dot in the name is deliberate work for the label: only the last suffix, ".scn" for
    // instance, may be cut off, so "gel.v2" has to stay whole.
    const QString gel = writeGelScan(dir.path(), QStringLiteral("gel.v2"));
    const QString broken = dir.filePath(QStringLiteral("broken.scn"));
    TemporaryHome::writeFile(broken, "not a scan");
    // The order of the list is the order of the links: the broken file gets the first label and
    // the readable scan the second.
    FKSettings().setRecentFileList({broken, gel});
    MainWindow window;
    window.show();
    window.on_actionQuickStart_triggered();
    QPointer<StartupGuideDialog> page = window.startPage();
    ASSERT_TRUE(page);
    saveShot(*page, QStringLiteral("start-page.png"));

    auto* first = child<LinkedTextLabel>(*page, "result1Label");
    auto* second = child<LinkedTextLabel>(*page, "result2Label");
    EXPECT_EQ(first->text(), QStringLiteral("broken"));
    EXPECT_EQ(second->text(), QStringLiteral("gel.v2"));
    EXPECT_EQ(second->toolTip(), gel);
    EXPECT_TRUE(second->isEnabled());
    for (const char* name : {"result3Label", "result4Label", "result5Label"}) {
        // Two recent files leave three of the five labels without a target; these are empty and
        // disabled, so they offer no click.
        EXPECT_FALSE(child<LinkedTextLabel>(*page, name)->isEnabled()) << name;
        EXPECT_TRUE(child<LinkedTextLabel>(*page, name)->text().isEmpty()) << name;
    }
    // The protocol column stands beside, with no recent protocol yet.
    EXPECT_TRUE(child<QWidget>(*page, "protGroupBox")->isVisible());
    EXPECT_FALSE(child<LinkedTextLabel>(*page, "prot1Label")->isEnabled());

    // A file that fails to open leaves the page open; one that opens closes it.
    emit first->labelClicked(first);
    EXPECT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(page && page->isVisible());
    emit second->labelClicked(second);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(window.documentWindows().size(), 1);
    window.closeAllWithPrompt();
}

TEST(StartPage, OpenStaysOnCancelAndTutorialsKeepThePage)
{
    Home home;
    ScriptedDialogs dialogs;
    UrlRecorder urls;
    MainWindow window;
    window.show();
    window.on_actionQuickStart_triggered();
    QPointer<StartupGuideDialog> page = window.startPage();
    ASSERT_TRUE(page);
    child<QPushButton>(*page, "openImgButton")->click();
    // No answer was scripted for the file dialog, which counts as the user cancelling it. The
    // count shows that it was opened all the same.
    EXPECT_EQ(dialogs.fileDialogCount(), 1);
    EXPECT_TRUE(page && page->isVisible());
    child<QPushButton>(*page, "tutorialButton")->click();
    EXPECT_TRUE(page && page->isVisible());
    // The tutorials are not installed beside the test program.
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().first().title, QStringLiteral("Error"));
    child<QPushButton>(*page, "closeButton")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
}

// ---------------------------------------------------------------- Help

TEST(Help, DocumentsFollowTheDefaultImager)
{
    const QString folder = QCoreApplication::applicationDirPath() + QDir::separator();
    struct Case
    {
        int imager;
        const char* locale;
        const char* help;
        const char* guide;
    };
    // A null help entry expects an empty path, while "" expects the bare folder; the two are
    // different results. The language counts only for imager 4, which has a guide of its own for
    // zh_CN: imager 3 gets the same guide as imager 2 in spite of the same locale.
    const Case cases[] = {
        {0, "en_US", nullptr, ""},
        // No help file of its own: the bare program folder, which opens nothing.
        {1, "en_US", "", "Vostrin Nimbra Imager User Guide.pdf"},
        {2, "en_US", "KQKQTLumistoHelp.chm", "Tolvar - Brannoc Lumisto User Guide.pdf"},
        {3, "zh_CN", "KQKQTLumistoHelp.chm", "Tolvar - Brannoc Lumisto User Guide.pdf"},
        {4, "zh_CN", "VMLumistoHelp.chm", "Tolvar VM Lumisto User Guide CN.pdf"},
        {4, "de_DE", "VMLumistoHelp.chm", "Tolvar VM Lumisto User Guide.pdf"},
        {7, "en_US", nullptr, ""},
    };
    for (const Case& c : cases) {
        const QString guide = QLatin1String(c.guide);
        EXPECT_EQ(MainWindow::helpFilePath(c.imager), c.help ? folder + QLatin1String(c.help) : QString()) << c.imager;
        EXPECT_EQ(MainWindow::userGuidePath(c.imager, QLatin1String(c.locale)),
                  guide.isEmpty() ? QString() : folder + guide)
            << c.imager << c.locale;
    }
    EXPECT_EQ(MainWindow::tutorialsPath(), folder + QStringLiteral("Tutorials") + QDir::separator() +
                                               QStringLiteral("tutorials.htm"));
}

// A started manager always holds a default imager (the stored one, else the
// start's own, and a choice of none changes nothing), so a user never meets
// Help without one. A manager that has not started yet holds none: through
// it the question is asked over the main window, and declining it leaves
// nothing to open.
TEST(Help, DocumentsAskForADefaultImagerOverTheMainWindowOnlyWhereTheManagerHoldsNone)
{
    Home home;
    MainWindow window;
    ScriptedDialogs dialogs;
    QList<QWidget*> parents;
    // Runs while the dialog is open, the only time its parent can be read, and its return value
    // becomes the result of the dialog. The list is captured by reference and has to outlive every
    // dialog run with this function.
    const auto decline = [&parents](QDialog& dialog) {
        parents << dialog.parentWidget();
        return int(QDialog::Rejected);
    };
    {
        ImagerManager unstarted;
        ASSERT_EQ(unstarted.defaultImagerType(), 0);
        // The answer has to be set before the call, as documentsImagerType() returns only once the
        // dialog has ended.
        dialogs.work(decline);
        const int declined = MainWindow::documentsImagerType(&unstarted, &window);
        EXPECT_EQ(declined, 0);
        EXPECT_EQ(dialogs.dialogRunCount(), 1);
        EXPECT_EQ(parents, QList<QWidget*>({&window}));
        EXPECT_TRUE(MainWindow::helpFilePath(declined).isEmpty());
        EXPECT_TRUE(MainWindow::userGuidePath(declined, QLocale().name()).isEmpty());
    }

    // The manager the program starts holds one (here the start's own, as the
    // settings hold none): nothing is asked.
    window.createImagerManager();
    const int started = window.imagerManager()->defaultImagerType();
    EXPECT_NE(started, 0);
    EXPECT_EQ(MainWindow::documentsImagerType(window.imagerManager(), &window), started);
    // The count is still the one from the unstarted manager, so no second dialog was run.
    EXPECT_EQ(dialogs.dialogRunCount(), 1);
    window.releaseImagerManager();
}

TEST(Help, MissingDocumentsOpenNothingAndSayWhichFileIsMissing)
{
    Home home;
    struct Case
    {
        int imager;
        const char* action;
        QString text; // empty: no box
    };
    // The boxes show paths with the platform's separators, so the expected texts are built the
    // same way. The tutorial entry differs: its box shows the address as a URL.
    const QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QDir::separator());
    const Case cases[] = {
        {2, "actionLumisto_Help", "Unable to open the help file.\n\n" + folder + "KQKQTLumistoHelp.chm"},
        {1, "actionLumisto_Help", "Unable to open the help file.\n\n" + folder},
        {4, "actionUserGuide", "Unable to open the user guide.\n\n" + folder + "Tolvar VM Lumisto User Guide.pdf"},
        // Without a default imager there is nothing to open and nothing to say.
        {0, "actionLumisto_Help", QString()},
        {0, "actionUserGuide", QString()},
        {2, "actionTutorial", "Unable to open tutorial page.\n\n" + QUrl::fromLocalFile(MainWindow::tutorialsPath()).toString()},
    };
    for (const Case& c : cases) {
        ScriptedDialogs dialogs;
        UrlRecorder urls;
        // Stored before the window is made. The command follows the setting, so no imager has to
        // be connected or chosen in a dialog.
        FKSettings().setDefaultImager(c.imager);
        MainWindow window;
        window.findChild<QAction*>(QLatin1String(c.action))->trigger();
        // Checked in every case, also where a box appears: a missing document must not reach the
        // desktop as an address.
        EXPECT_TRUE(urls.urls.isEmpty()) << c.action;
        if (c.text.isEmpty()) {
            EXPECT_TRUE(dialogs.messages().isEmpty()) << c.imager << c.action;
            continue;
        }
        ASSERT_EQ(dialogs.messages().size(), 1) << c.imager << c.action;
        EXPECT_EQ(dialogs.messages().first().kind, DialogHandler::MessageKind::Information);
        EXPECT_EQ(dialogs.messages().first().title, QStringLiteral("Error"));
        EXPECT_EQ(dialogs.lastText(), c.text) << c.imager << c.action;
    }
}

// The machine-wide settings cannot be written and hold no default imager: a
// choice in Default Imager is told once as holding for this run, and Help
// and the User Guide follow it, as the status bar does.
TEST(Help, DocumentsFollowTheDefaultImagerChosenWhereTheMachineFileCannotTakeIt)
{
    ReadOnlyMount root;
    if (!root.isMounted())
        GTEST_SKIP() << qPrintable(root.whyNotMounted());
    TemporaryHome home;
    // Written through source(), while the program is pointed to path() below, where the mount
    // takes no writes. So the file exists and can be read, holds a value, and names no default
    // imager.
    TemporaryHome::writeFile(root.source(QStringLiteral("Varnel/Lumisto.ini")), "[Imager]\nBrannocReadoutTimeout=250\n");
    qputenv("LUMISTO_DATA_DIR", QFile::encodeName(root.path()));
    // Set up before the defaults, so that a failure told while they are written would be counted
    // too.
    ReportedFailures reported;
    FKSettings().initDefaults();
    // The start's defaults, which nobody asked for, are not told.
    ASSERT_EQ(reported.messages.size(), 0) << qPrintable(reported.messages.join('\n'));
    ASSERT_EQ(FKSettings().defaultImager(), 0);

    // The help of the chosen imager exists; the test puts it where the
    // program looks for it, and takes it away again.
    const QString help = MainWindow::helpFilePath(ImagerManagerIF::PendrelImagerType);
    // A help file that was there already is neither overwritten nor removed.
    const bool madeHelp = !QFileInfo::exists(help);
    if (madeHelp)
        TemporaryHome::writeFile(help, "help");
    // A guard that runs its function at the end of the test, also when an ASSERT leaves early. The
    // deleter is called only for a pointer that is not null; the address of home serves just for
    // that and is never used or freed.
    const std::unique_ptr<void, std::function<void(void*)>> removeHelp(&home, [&](void*) {
        if (madeHelp)
            QFile::remove(help);
    });

    ScriptedDialogs dialogs;
    UrlRecorder urls;
    MainWindow window;
    window.show();
    window.createImagerManager();
    // Answers the next dialog by checking one radio button and accepting. It has to stand before
    // trigger(), which runs the dialog to its end.
    dialogs.work([](QDialog& dialog) {
        dialog.findChild<QRadioButton*>(QStringLiteral("PNVButton"))->setChecked(true);
        return int(QDialog::Accepted);
    });
    window.findChild<QAction*>(QStringLiteral("actionDefault_Instrument"))->trigger();
    ASSERT_EQ(dialogs.messages().size(), 1) << qPrintable(dialogs.lastText());
    EXPECT_TRUE(dialogs.lastText().startsWith(QStringLiteral("The default imager could not be saved to '%1'")
                                                  .arg(root.path(QStringLiteral("Varnel/Lumisto.ini")))))
        << qPrintable(dialogs.lastText());
    EXPECT_EQ(reported.messages.size(), 0) << "one failure, one box: " << qPrintable(reported.messages.join('\n'));
    // The status bar follows the choice although no file could take it, so the value must come
    // from the running program.
    EXPECT_EQ(window.appStatusBar()->imagerWidget()->text(), ImagerManagerIF::imagerTypeName(4));

    window.findChild<QAction*>(QStringLiteral("actionLumisto_Help"))->trigger();
    EXPECT_EQ(urls.urls, QList<QUrl>({QUrl::fromLocalFile(help)}));
    window.findChild<QAction*>(QStringLiteral("actionUserGuide"))->trigger();
    // The guide, unlike the help file, was not put in place, so the command ends in a box. The
    // path named in it still shows that the guide of the chosen imager was looked for.
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("Unable to open the user guide.\n\n%1")
                                      .arg(QDir::toNativeSeparators(MainWindow::userGuidePath(4, QLocale().name()))));
    window.releaseImagerManager();
}

TEST(Help, MenuOrderAndTheLogoOpensTheMakersSiteOverHttps)
{
    Home home;
    UrlRecorder urls;
    MainWindow window;
    window.show();
    auto* help = window.findChild<QMenu*>(QStringLiteral("menuHelp"));
    ASSERT_NE(help, nullptr);
    QStringList entries;
    // Separators have no text of their own and are written as "-", so their place in the menu is
    // checked along with the order of the commands.
    for (QAction* action : help->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries, QStringList({"Lumisto Help", "User Guide", "Tutorials", "-", "About"}));
    // The menu exists in the window but is hidden, so it is the visibility of its action that
    // counts, not whether it can be found.
    EXPECT_FALSE(window.findChild<QMenu*>(QStringLiteral("menuPrototype"))->menuAction()->isVisible());

    window.resize(1000, 300);
    saveShot(window, QStringLiteral("main-window-tool-bar.png"));
    auto* logo = window.findChild<LinkedLabel*>(QStringLiteral("logoLabel"));
    ASSERT_NE(logo, nullptr);
    EXPECT_FALSE(logo->pixmap(Qt::ReturnByValue).isNull());
    QTest::mouseClick(logo, Qt::LeftButton);
    ASSERT_EQ(urls.urls.size(), 1);
    // Only the scheme is compared; a changed address still passes as long as it is opened over
    // https.
    EXPECT_EQ(urls.urls.first().scheme(), QStringLiteral("https"));
}

// ---------------------------------------------------------------- Style sheet editor

namespace {

// The editor changes the look of the whole program; each test gets it back.
struct LookGuard
{
    // Both values are read as the guard is made, so it has to be declared before a test changes
    // the style or the sheet, or makes an editor, which loads a sheet of its own on opening.
    QString style = QApplication::style()->objectName();
    QString sheet = qApp->styleSheet();
    ~LookGuard()
    {
        // The sheet is put back first and the style after it. The application takes ownership of
        // the style created here, so it must not be deleted.
        qApp->setStyleSheet(sheet);
        QApplication::setStyle(QStyleFactory::create(style));
    }
};

// What the combo box sends when the user picks the entry with this text.
void activate(QComboBox* box, const QString& text)
{
    // A text the box does not have gives index -1 and leaves nothing selected, so the names passed
    // in have to match the entries exactly.
    box->setCurrentIndex(box->findText(text));
    // Setting the index from code does not send activated(), which Qt keeps for a choice by the
    // user. The signal is called by name, and the QString argument picks the overload with the
    // text.
    QMetaObject::invokeMethod(box, "activated", Q_ARG(QString, text));
}

} // namespace

TEST(StyleSheetEditor, LoadsAppliesAndTracksUnappliedText)
{
    LookGuard guard;
    // Something has to be set beforehand, or the empty sheet found after opening would prove
    // nothing.
    qApp->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    // Made with new because the editor deletes itself after it is closed, as the end of the test
    // checks. An object on the stack would be destroyed twice.
    QPointer<StyleSheetEditor> editor = new StyleSheetEditor;
    editor->show();
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Style Editor"));
    EXPECT_TRUE(qApp->styleSheet().isEmpty()) << "opening loads the empty Default sheet";
    auto* sheets = child<QComboBox>(*editor, "styleSheetCombo");
    EXPECT_EQ(sheets->currentText(), QStringLiteral("Default"));
    auto* apply = child<QPushButton>(*editor, "applyButton");
    auto* text = child<QTextEdit>(*editor, "styleTextEdit");
    EXPECT_FALSE(apply->isEnabled());

    activate(sheets, QStringLiteral("Windows"));
    // A colour taken from the sheet serves as its mark. The text shown and the sheet in effect
    // have to be the same, so there is nothing to apply yet.
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("rgb(112, 112, 112)")));
    EXPECT_EQ(text->toPlainText(), qApp->styleSheet());
    EXPECT_FALSE(apply->isEnabled());
    saveShot(*editor, QStringLiteral("style-sheet-editor.png"));

    // Editing alone changes only the button; the application keeps the old sheet until Apply is
    // clicked, which then disables itself.
    text->setPlainText(QStringLiteral("QPushButton { color: blue; }"));
    EXPECT_TRUE(apply->isEnabled());
    apply->click();
    EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QPushButton { color: blue; }"));
    EXPECT_FALSE(apply->isEnabled());

    text->setPlainText(QStringLiteral("QLabel {}"));
    auto* styles = child<QComboBox>(*editor, "styleCombo");
    activate(styles, QStringLiteral("Fusion"));
    EXPECT_FALSE(apply->isEnabled()) << "a style change drops the unapplied edit's Apply";
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull());
}

TEST(StyleSheetEditor, NamesStylesAsTheFactoryDoes)
{
    // The leading Q and the trailing "Style" are cut off. Only the last "Style" goes, so
    // "QStyleSheetStyle" gives "StyleSheet"; the Mac style has a fixed name, and a class name that
    // does not fit the pattern stays as it is.
    EXPECT_EQ(StyleSheetEditor::styleName(QStringLiteral("QFusionStyle")), QStringLiteral("Fusion"));
    EXPECT_EQ(StyleSheetEditor::styleName(QStringLiteral("QWindowsXPStyle")), QStringLiteral("WindowsXP"));
    EXPECT_EQ(StyleSheetEditor::styleName(QStringLiteral("QMacStyle")), QStringLiteral("Macintosh (Aqua)"));
    EXPECT_EQ(StyleSheetEditor::styleName(QStringLiteral("QStyleSheetStyle")), QStringLiteral("StyleSheet"));
    EXPECT_EQ(StyleSheetEditor::styleName(QStringLiteral("MyLook")), QStringLiteral("MyLook"));
    LookGuard guard;
    // On the stack here, as this editor is never shown or closed and so does not delete itself.
    StyleSheetEditor editor;
    // Compared in lower case, since the object name of a style and the entry in the box can differ
    // in their capitals.
    EXPECT_EQ(child<QComboBox>(editor, "styleCombo")->currentText().toLower(),
              QApplication::style()->objectName().toLower());
}

#include "test_shell_dialogs.moc"
