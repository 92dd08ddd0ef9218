// The synthetic image tool: bands dropped by clicks, refused inputs, and the
// save and load of the scan document with its description.
#include "../EngineeringFixture.h"
#include "../TypedFields.h"
#include "StartedIn.h"
#include "TiffPixels.h"

#include "app/Startup.h"
#include "document/ScanDataItem.h"
#include "engineering/SyntheticImage.h"
#include "tools/SyntheticImageDialog.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Answers the set-up dialog that opens with the tool.
void setUp(ScriptedDialogs& dialogs, const QString& width, const QString& height, const QString& depth)
{
    // The set-up dialog opens while the tool is being constructed, so this has to be called before
    // SyntheticImageDialog is created. The lambda runs later than this function, hence the texts
    // are captured by value.
    dialogs.work([=](QDialog& setup) {
        setup.findChild<QLineEdit*>(QStringLiteral("widthLineEdit"))->setText(width);
        setup.findChild<QLineEdit*>(QStringLiteral("heightLineEdit"))->setText(height);
        setup.findChild<QLineEdit*>(QStringLiteral("depthLineEdit"))->setText(depth);
        // The fields are filled first, because accept() runs the dialog's own acceptance on what
        // they hold. The returned code is what the tool sees as the result of the dialog.
        setup.accept();
        return int(QDialog::Accepted);
    });
}

void setText(QDialog& dialog, const char* name, const QString& text)
{
    // setText() sends no key or focus events, so the field doesn't get the chance to correct the
    // text as it does when a user leaves it. Bad values thus reach the check made at the click.
    dialog.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(text);
}

// Checks the pixels of one band: a flat top as wide as the width field says, with Gaussian falloff
// on its sides and along the column through its centre.
TEST(SyntheticImageDialog, ClickedBandHasItsPlateauAndShoulders)
{
    EngineeringWindow shown;
    setUp(shown.dialogs, "160", "120", "12");
    SyntheticImageDialog dialog(&shown.window);
    dialog.show();
    // A depth of 12 bits gives a maximum of 2^12 - 1 = 4095.
    ASSERT_EQ(dialog.syntheticImage()->document()->channelImage(0)->maxValue(), 4095);
    setText(dialog, "peakLineEdit", "1500");
    setText(dialog, "sigmaLineEdit", "2.5");
    setText(dialog, "widthLineEdit", "6");
    // The click on the image places a band only while this button is down.
    dialog.findChild<QPushButton*>(QStringLiteral("bandButton"))->click();
    dialog.onImageClicked(QPoint(80, 60));

    const TiffPixels pixels = tiffPixels(dialog.syntheticImage()->document());
    ASSERT_EQ(pixels.width, 160);
    // A width of 6 centred on 80 spans 77 to 83, with the right end exclusive: the pixels 77 to 82
    // carry the full peak.
    for (int x = 77; x <= 82; ++x)
        EXPECT_EQ(pixels.at(x, 60), 1500) << x;
    for (int d = 1; d <= 5; ++d) {
        // The divisor is 2 * sigma^2 = 2 * 2.5 * 2.5 = 12.5. One pixel out the value is 1500 *
        // exp(-0.08), cut to 1384; five pixels out it is 1500 * exp(-2), cut to 203. The tolerance
        // of 1 leaves room for rounding.
        const int expected = static_cast<int>(1500 * std::exp(-d * d / 12.5));
        EXPECT_NEAR(pixels.at(80, 60 + d), expected, 1) << d;
        // The horizontal distance counts from the ends of the plateau, 77 on the left and 83 on
        // the right, while the vertical distance counts from the clicked row, as the band has no
        // flat part in that direction.
        EXPECT_NEAR(pixels.at(77 - d, 60), expected, 1) << d;
        EXPECT_NEAR(pixels.at(83 + d, 60), expected, 1) << d;
    }
    // The override cursor belongs to the whole application, so the button is released again;
    // otherwise the placing cursor would still be set when the next test starts.
    dialog.findChild<QPushButton*>(QStringLiteral("bandButton"))->click();
    // A picture of the dialog is saved only when the environment names a folder for it; the checks
    // don't depend on it.
    if (!qEnvironmentVariableIsEmpty("LUMISTO_SCREENSHOT_DIR"))
        dialog.grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("synthetic.png"));
}

// While either Add button is down the program shows its own placing cursor,
// pointing with its top left corner; with both up, the cursor of the view.
TEST(SyntheticImageDialog, PlacingModesShowTheAddCursor)
{
    EngineeringWindow shown;
    setUp(shown.dialogs, "40", "30", "12");
    SyntheticImageDialog dialog(&shown.window);
    QPushButton* band = dialog.findChild<QPushButton*>(QStringLiteral("bandButton"));
    QPushButton* background = dialog.findChild<QPushButton*>(QStringLiteral("bkgButton"));
    const QImage drawn = QPixmap(QStringLiteral(":/main/AddCursor.png")).toImage();
    ASSERT_FALSE(drawn.isNull());
    // Overrides form a stack shared by the application. Starting from none is what makes the null
    // checks below mean that the tool removed its own.
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    const struct
    {
        // The sequence covers switching each button on and off and going straight from one to the
        // other in both directions. Pressing one releases the other, yet a second press on the
        // same button leaves both up.
        QPushButton* clicked;
        bool bandDown, backgroundDown;
    } steps[] = {{band, true, false}, {background, false, true}, {background, false, false},
                 {background, false, true}, {band, true, false}, {band, false, false}};
    for (const auto& step : steps) {
        step.clicked->click();
        EXPECT_EQ(band->isChecked(), step.bandDown);
        EXPECT_EQ(background->isChecked(), step.backgroundDown);
        const QCursor* cursor = QApplication::overrideCursor();
        if (!step.bandDown && !step.backgroundDown) {
            EXPECT_EQ(cursor, nullptr);
            // With no override there is no cursor object to look into, so the shape checks are
            // left out for this step.
            continue;
        }
        ASSERT_NE(cursor, nullptr);
        // Compared as images, since QPixmap has no comparison of its contents.
        EXPECT_EQ(cursor->pixmap().toImage(), drawn);
        EXPECT_EQ(cursor->hotSpot(), QPoint(0, 0));
    }
}

TEST(SyntheticImageDialog, InvalidInputsAreRefusedAndChangeNothing)
{
    EngineeringWindow shown;
    setUp(shown.dialogs, "40", "30", "16");
    SyntheticImageDialog dialog(&shown.window);
    EXPECT_EQ(dialog.syntheticImage()->document()->channelImage(0)->maxValue(), 65535);
    // One wrong input per case: the field to change, its text, the clicked pixel and the message
    // expected for it. In the last case the peak is fine and the position is wrong: columns run
    // from 0 to 39, so x = 40 is the first one outside.
    struct Case { const char* field; const char* text; QPoint at; const char* message; };
    const Case cases[] = {
        {"sigmaLineEdit", "0", {20, 15}, "Invalid band sigma"},
        {"sigmaLineEdit", "wide", {20, 15}, "Invalid band sigma"},
        {"angleLineEdit", "90.5", {20, 15}, "Invalid band angle"},
        {"angleLineEdit", "-90.5", {20, 15}, "Invalid band angle"},
        {"widthLineEdit", "-3", {20, 15}, "Invalid band width"},
        {"peakLineEdit", "4000", {40, 15}, "Invalid position"},
    };
    dialog.findChild<QPushButton*>(QStringLiteral("bandButton"))->click();
    for (const Case& c : cases) {
        // The fields are put back to good values before each case, so an error from the previous
        // round can't hide the one being tested.
        setText(dialog, "sigmaLineEdit", "8.0");
        setText(dialog, "angleLineEdit", "0");
        setText(dialog, "widthLineEdit", "6");
        setText(dialog, c.field, c.text);
        dialog.onImageClicked(c.at);
        EXPECT_EQ(shown.dialogs.lastText(), QString::fromLatin1(c.message)) << c.text;
        EXPECT_EQ(shown.dialogs.messages().last().title, QStringLiteral("Error"));
        // The same image serves the whole loop, so a band added by any refused click would show
        // here and in the later rounds.
        EXPECT_TRUE(dialog.syntheticImage()->spots().empty()) << c.text;
    }
    dialog.findChild<QPushButton*>(QStringLiteral("bandButton"))->click();
}

// Numbers typed as a user types them, on the desktop the run has. Left, a
// field keeps what it takes or shows again what it kept, and the band or the
// noise uses what it shows; clicked on the image before it is left, a text the
// field would not take is refused in the dialog's words.
TEST(SyntheticImageDialog, TypedNumbersAreTakenAsMeantOrShownAsKept)
{
    using namespace typedfields;
    struct Field
    {
        const char* name;
        const TypedCase* cases;
        size_t count;
        // The text the field holds before typing, which it has to show again when it doesn't take
        // what was typed.
        const char* kept;
        // Null for the noise field, which is applied by its own button instead of a click on the
        // image. The loop uses this to choose the action and to leave out the part about refusals.
        const char* refusal;
        // Reads the value back from the band or noise entry added last, so the check is on what
        // was used and not on what the field displays.
        double (*used)(const SyntheticImage&);
    };
    const Field fields[] = {
        {"sigmaLineEdit", kDecimals, std::size(kDecimals), "8.0", "Invalid band sigma",
         [](const SyntheticImage& image) { return double(image.spots().back().sigma); }},
        {"peakLineEdit", kWholes, std::size(kWholes), "4000", "Invalid band peak",
         [](const SyntheticImage& image) { return double(image.spots().back().peak); }},
        {"noiseLineEdit", kWholes, std::size(kWholes), "5", nullptr,
         [](const SyntheticImage& image) { return double(image.noise().back()); }},
    };
    EngineeringWindow shown;
    setUp(shown.dialogs, "40", "30", "16");
    SyntheticImageDialog dialog(&shown.window);
    dialog.show();
    // Keyboard focus goes only to widgets of the active window, and the field judges its text when
    // it loses focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* band = dialog.findChild<QPushButton*>(QStringLiteral("bandButton"));
    auto* noise = dialog.findChild<QPushButton*>(QStringLiteral("noiseButton"));
    for (const Field& f : fields) {
        auto* field = dialog.findChild<QLineEdit*>(QString::fromLatin1(f.name));
        // The band button is held down for the band fields, so that a click on the image adds a
        // band, and is up for the noise field.
        band->setChecked(f.refusal != nullptr);
        for (size_t i = 0; i < f.count; ++i) {
            const TypedCase& c = f.cases[i];
            double expected = 0.0;
            // The expected number depends on how the desktop's locale writes numbers. Without a
            // column for that locale there is nothing to compare with, and the test is skipped.
            if (!desktopColumn(c, &expected))
                GTEST_SKIP() << "no column for " << QLocale().name().toStdString();
            SCOPED_TRACE(std::string(f.name) + " " + c.typed);
            // kKept marks a text the field doesn't take. The number used is then that of the kept
            // text, for example 8 for sigma.
            const double meant = expected == kKept ? QString::fromLatin1(f.kept).toDouble() : expected;
            // Applies the field's value and tells whether the image gained an entry. Adding up
            // bands and noise entries lets one count serve both kinds of field.
            const auto use = [&] {
                const size_t before = dialog.syntheticImage()->spots().size() + dialog.syntheticImage()->noise().size();
                f.refusal ? dialog.onImageClicked(QPoint(20, 15)) : noise->click();
                return dialog.syntheticImage()->spots().size() + dialog.syntheticImage()->noise().size() > before;
            };

            // Each case starts from the kept text; otherwise a refused entry would bring back the
            // number accepted in the case before.
            field->setText(QString::fromLatin1(f.kept));
            typeAndLeave(field, QString::fromLatin1(c.typed));
            EXPECT_EQ(field->text(), expected == kKept ? QString::fromLatin1(f.kept) : QString::fromLatin1(c.typed));
            ASSERT_TRUE(use());
            EXPECT_FLOAT_EQ(float(f.used(*dialog.syntheticImage())), float(meant));

            if (!f.refusal)
                continue;
            // Typed but not left: a text the field would not take is refused in words.
            field->setText(QString::fromLatin1(f.kept));
            field->setFocus();
            // The old text is selected and deleted by keys while the field keeps the focus, so the
            // click that follows meets a text the field hasn't yet judged on being left.
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClicks(field, QString::fromLatin1(c.typed));
            const int messages = shown.dialogs.messages().size();
            // Here a text the field would not take adds nothing, whereas after leaving the field
            // the kept number was used and a band was added.
            EXPECT_EQ(use(), expected != kKept);
            if (expected == kKept)
                EXPECT_EQ(shown.dialogs.lastText(), QString::fromLatin1(f.refusal));
            else
                EXPECT_FLOAT_EQ(float(f.used(*dialog.syntheticImage())), float(meant));
            // Exactly one message for a refused text and none for an accepted one.
            EXPECT_EQ(shown.dialogs.messages().size(), messages + (expected == kKept ? 1 : 0));
        }
    }
    band->setChecked(false);
}

// The set-up's size and depth in the user's notation: a German 1.392 is that
// many pixels.
TEST(SyntheticImageDialog, SetUpReadsWholeNumbersAsTheUserGroupsThem)
{
    EngineeringWindow shown;
    const bool german = QLocale().language() == QLocale::German;
    // The same 1392 in either notation: the point groups thousands in German, the comma in English
    // and in the C locale. The script has to be ready before the dialog is constructed, so the
    // locale check can only follow.
    setUp(shown.dialogs, german ? "1.392" : "1,392", "30", "16");
    SyntheticImageDialog dialog(&shown.window);
    const bool grouped = german || QLocale().language() == QLocale::English || QLocale().language() == QLocale::C;
    if (!grouped)
        GTEST_SKIP() << "no grouping known for " << QLocale().name().toStdString();
    EXPECT_EQ(dialog.syntheticImage()->document()->channelImage(0)->rawImage()->width(), 1392);
}

// Runs save and load in sequence on one folder. Later steps depend on files left by earlier ones:
// the first save writes the gel.txt that causes the second save's question and is loaded further
// down.
TEST(SyntheticImageDialog, SaveWritesBothFilesAndLoadRefusesABadDescription)
{
    EngineeringWindow shown;
    setUp(shown.dialogs, "60", "50", "12");
    SyntheticImageDialog dialog(&shown.window);
    dialog.findChild<QPushButton*>(QStringLiteral("bkgButton"))->click();
    dialog.onImageClicked(QPoint(30, 25));
    dialog.findChild<QPushButton*>(QStringLiteral("bkgButton"))->click();
    ASSERT_EQ(dialog.syntheticImage()->spots().size(), 1u);

    // Typed with a version number and no extension: the dialog gives the scan
    // extension, and nothing is asked.
    const QString path = shown.dir.filePath(QStringLiteral("gel.v2.scn"));
    // Message counts are compared instead of texts, so an unexpected question would be noticed
    // whatever it says.
    const int before = shown.dialogs.messages().size();
    shown.dialogs.choose(shown.dir.filePath(QStringLiteral("gel.v2")));
    QMetaObject::invokeMethod(&dialog, "on_saveButton_clicked");
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(shown.dialogs.messages().size(), before);
    // The description is named up to the first point of the file name.
    EXPECT_TRUE(QFile::exists(shown.dir.filePath(QStringLiteral("gel.txt"))));
    EXPECT_FALSE(QFile::exists(shown.dir.filePath(QStringLiteral("gel.v2.txt"))));
    EXPECT_EQ(dialog.syntheticImage()->document()->name(), QStringLiteral("gel.v2"));

    // Saving again asks before the description is replaced.
    shown.dialogs.choose(path);
    // The scan's own name was confirmed in the file dialog; this answer is for the description,
    // which the first save has already written.
    shown.dialogs.answer(QMessageBox::No);
    QMetaObject::invokeMethod(&dialog, "on_saveButton_clicked");
    EXPECT_EQ(shown.dialogs.messages().last().kind, DialogHandler::MessageKind::Question);

    // "gel.SCN" keeps its extension in the dialog, which asked about that
    // name; the scan is written as "gel.scn", which is asked about first.
    const QString scan = shown.dir.filePath(QStringLiteral("gel.scn"));
    {
        // Eight bytes of content that is no scan, so the size check after the refused save shows
        // whether the file was touched.
        QFile old(scan);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old scan");
    }
    const int told = shown.dialogs.messages().size();
    shown.dialogs.choose(shown.dir.filePath(QStringLiteral("gel.SCN")));
    shown.dialogs.answer(QMessageBox::No);
    QMetaObject::invokeMethod(&dialog, "on_saveButton_clicked");
    // Exactly one more message: answering No for the scan ends the save before the description is
    // asked about, although gel.txt exists as well.
    ASSERT_EQ(shown.dialogs.messages().size(), told + 1);
    EXPECT_EQ(shown.dialogs.lastText(), QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                            .arg(QDir::toNativeSeparators(scan)));
    EXPECT_EQ(QFileInfo(scan).size(), 8);

    // A good description loads; a spot line of five fields is refused.
    shown.dialogs.choose(shown.dir.filePath(QStringLiteral("gel.txt")));
    QMetaObject::invokeMethod(&dialog, "on_loadButton_clicked");
    // Fetched after the load, since the tool may hold a different image object from then on. The
    // single entry with its background mark shows that the saved description reads back.
    SyntheticImage* loaded = dialog.syntheticImage();
    ASSERT_EQ(loaded->spots().size(), 1u);
    EXPECT_EQ(loaded->spots()[0].bkg, 1);

    const QString bad = shown.dir.filePath(QStringLiteral("bad.txt"));
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The header line names nine columns but the spot line has only five fields. The first
        // line, with size and maximum, is in order, so the refusal comes from the spot.
        file.write("60\t50\t4095\nno\tx\ty\tpeak\tsigma\twidth\tangle\tbkg\tvolume\n1\t30\t25\t50\t500\n");
    }
    shown.dialogs.choose(bad);
    QMetaObject::invokeMethod(&dialog, "on_loadButton_clicked");
    // The same object as before: a refused load leaves the current image in place.
    EXPECT_EQ(dialog.syntheticImage(), loaded);
    EXPECT_EQ(shown.dialogs.messages().last().title, QStringLiteral("Error"));
    EXPECT_EQ(shown.dialogs.lastText(), QStringLiteral("Invalid file format"));
}

} // namespace

// The name is proposed in the folder the program was started in, not in the
// home folder the program works in.
TEST(SyntheticImageDialog, SaveProposesTheNameInTheFolderTheProgramWasStartedIn)
{
    EngineeringWindow shown;
    SyntheticImageDialog dialog(&shown.window);
    const QString started = shown.dir.filePath(QStringLiteral("started"));
    ASSERT_TRUE(QDir().mkpath(started));
    // The folder is entered before takeCommandLine() runs, because that call moves the program to
    // the home folder.
    const StartedIn in(started);
    ASSERT_TRUE(in.entered());
    QStringList refused;
    takeCommandLine({}, &refused);
    // The working folder is now home, so a proposal built from the current path would give a
    // different folder and fail below.
    ASSERT_EQ(QDir::currentPath(), QDir::homePath());
    // An empty choice cancels the file dialog. Nothing is saved, and only the proposed name is
    // examined.
    shown.dialogs.choose(QStringList());
    QMetaObject::invokeMethod(&dialog, "on_saveButton_clicked");
    ASSERT_FALSE(shown.dialogs.fileProposals().isEmpty());
    EXPECT_EQ(shown.dialogs.fileProposals().last(), started + QLatin1Char('/') + dialog.syntheticImage()->document()->name());
}
