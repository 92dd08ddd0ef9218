// Combining two open documents: differences, ratios, flat-field corrections,
// radial flats from differences and HDR merges, each read back from a TIFF
// export of the result.
#include "../EngineeringFixture.h"
#include "../TypedFields.h"
#include "StartedIn.h"
#include "TiffPixels.h"

#include "app/Startup.h"
#include "document/ScanAttribute.h"
#include "tools/FlatFieldImageDialog.h"
#include "tools/HDRDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextStream>
#include <QTreeView>

#include <qwt_plot.h>
#include <qwt_plot_item.h>

#include <gtest/gtest.h>

#include <set>

namespace {

// Picks the mode, lets `prepare` set options and presses OK in the next flat-field dialog.
void combine(EngineeringWindow& shown, const char* mode, const std::function<void(QDialog&)>& prepare = {})
{
    // The handler is handed over before the action at the end is triggered, because the trigger is
    // what opens the dialog. It copies the mode and prepare, so it does not depend on this
    // function's arguments.
    shown.dialogs.work([mode, prepare](QDialog& dialog) {
        // The mode is clicked before prepare runs, so options are set with that mode already
        // chosen. Using click() rather than setChecked() also sends the signals that a user's
        // click would send.
        dialog.findChild<QRadioButton*>(QString::fromLatin1(mode))->click();
        if (prepare)
            prepare(dialog);
        dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        return int(QDialog::Accepted);
    });
    shown.window.findChild<QAction*>(QStringLiteral("actionFlatFieldImage"))->trigger();
}

// Types text into a field of the ratio mode as a user does, presses OK, and
// answers what the field showed when OK was pressed.
QString typedIntoRatioField(EngineeringWindow& shown, const char* fieldName, const char* typed)
{
    QString shownText;
    // The handler writes to shownText by reference, which works only because it runs inside
    // combine, before this function returns.
    combine(shown, "ratioRadioButton", [&](QDialog& dialog) {
        dialog.show();
        // ASSERT_TRUE leaves just this lambda. After a failure combine still presses OK, the
        // caller gets a null string, and the test is marked as failed. An active window is needed
        // for the typed keys to reach the field.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        auto* field = dialog.findChild<QLineEdit*>(QString::fromLatin1(fieldName));
        typedfields::typeAndLeave(field, QString::fromLatin1(typed));
        // Read after the field has been left and before OK, so this is the text the field settled
        // on, not merely the keys sent.
        shownText = field->text();
    });
    return shownText;
}

// Comparing this set with a one-element set checks two things at once: that the image is uniform
// and that it has the expected level.
std::set<int> distinct(const TiffPixels& pixels)
{
    return std::set<int>(pixels.values.begin(), pixels.values.end());
}

// The active document is the first operand and gives the result its name's first half. Both modes
// centre on 30000. The differences are 3000 - 1200 = 1800 above it and, with B active, 1800 below
// it. The ratio 2.5 gives 250 hundredths above it. With B active the ratio is 0.4, and the
// expected 29750 lies 250 below: a ratio under one is shown by its inverse, with a negative sign.
TEST(CombineImages, DifferenceAndRatioOfConstantImages)
{
    struct Case
    {
        bool aActive;
        const char* mode;
        int value;
        const char* name;
        // Three states: a text must match the last box, an empty string means no "Message" box may
        // appear, and null leaves the boxes unchecked. The count in the text is the whole image,
        // 50 x 40 = 2000.
        const char* message;
    };
    const Case cases[] = {
        {true, "diffRadioButton", 31800, "A+B", ""},
        {true, "ratioRadioButton", 30250, "A+B", "Average Ratio: 2.5\nStd Dev: 0\nSum Ratio: 2.5\nCount: 2000"},
        {false, "diffRadioButton", 28200, "B+A", ""},
        {false, "ratioRadioButton", 29750, "B+A", nullptr},
    };
    for (const Case& c : cases) {
        EngineeringWindow shown;
        ScanDataItem* a = shown.openFlat(QStringLiteral("A"), 50, 40, 3000);
        ScanDataItem* b = shown.openFlat(QStringLiteral("B"), 50, 40, 1200);
        shown.activate(c.aActive ? a : b);
        combine(shown, c.mode);
        // Stops the test here on a failed merge, since the newest document would then be one of
        // the inputs and the checks below would mislead.
        ASSERT_EQ(shown.documentCount(), 3) << c.mode;
        ScanDataItem* result = shown.newestDocument();
        EXPECT_EQ(result->name(), QString::fromLatin1(c.name));
        const TiffPixels pixels = tiffPixels(result);
        EXPECT_EQ(pixels.width, 50);
        EXPECT_EQ(pixels.height, 40);
        EXPECT_EQ(distinct(pixels), std::set<int>{c.value}) << c.mode << " " << c.aActive;
        EXPECT_EQ(result->channelImage(0)->maxValue(), 65535);
        const QString kind = QString::fromLatin1(c.mode).startsWith("diff") ? "Diffed" : "Ratioed";
        // Exactly one attribute is expected, and the assertion also protects the index 0 used
        // next.
        ASSERT_EQ(result->channelImage(0)->attributes().size(), 1u);
        EXPECT_EQ(result->channelImage(0)->attributes()[0].value.toString(), kind);
        if (c.message) {
            // The list is tested for emptiness first, because last() may not be called on an empty
            // list.
            const bool boxShown = !shown.dialogs.messages().isEmpty()
                                  && shown.dialogs.messages().last().title == QStringLiteral("Message");
            EXPECT_EQ(boxShown, *c.message != 0) << c.mode;
            if (*c.message)
                EXPECT_EQ(shown.dialogs.lastText(), QString::fromLatin1(c.message));
        }
    }
}

// Only column 0 differs strongly: 40000 against 0. Added to the offset 30000 that would pass the
// 16-bit range, so all differences are scaled until the largest one fits.
TEST(CombineImages, DifferenceSpreadPastTheTopIsScaledAndReported)
{
    EngineeringWindow shown;
    ScanDataItem* a = shown.open(QStringLiteral("A"), 50, 40, [](int x, int) { return uint16_t(x == 0 ? 40000 : 3000); });
    shown.openFlat(QStringLiteral("B"), 50, 40, 0);
    shown.activate(a);
    combine(shown, "diffRadioButton");
    ASSERT_EQ(shown.documentCount(), 3);
    // The largest difference, 40000, is brought down to 35534, a factor of 0.88835.
    EXPECT_EQ(shown.dialogs.lastText(), QStringLiteral("Scale Factor: %1").arg(35534.0 / 40000.0));
    const TiffPixels pixels = tiffPixels(shown.newestDocument());
    // The scaled peak ends at 30000 + 35534 = 65534. The other columns shrink by the same factor:
    // 3000 becomes 2665, so they end at 32665.
    EXPECT_EQ(pixels.at(0, 5), 65534);
    EXPECT_EQ(pixels.at(1, 5), 30000 + qRound(3000 * 35534.0 / 40000.0));
}

TEST(CombineImages, RatioWithoutCountedPixelsReportsZeros)
{
    // A lower window above the maximum leaves no pixel to count, however far
    // above it lies (the largest a field reads too).
    for (const char* lower : {"2", "1e300"}) {
        SCOPED_TRACE(lower);
        EngineeringWindow shown;
        // Two levels, 3000 and 3001, are needed. The window is placed relative to the range of A,
        // so a lower limit of 2 means 3000 + 2 x 1 = 3002, just above the maximum. In a constant
        // image the range would be zero and no factor could move the window off the pixels.
        ScanDataItem* a = shown.open(QStringLiteral("A"), 20, 20, [](int x, int) { return uint16_t(3000 + x % 2); });
        shown.openFlat(QStringLiteral("B"), 20, 20, 1200);
        shown.activate(a);
        combine(shown, "ratioRadioButton", [lower](QDialog& d) {
            d.findChild<QLineEdit*>(QStringLiteral("minLineEdit"))->setText(QString::fromLatin1(lower));
        });
        ASSERT_EQ(shown.documentCount(), 3);
        // With nothing counted the averages would be zero divided by zero. The report must show
        // plain zeros, not "nan".
        EXPECT_EQ(shown.dialogs.lastText(), QStringLiteral("Average Ratio: 0\nStd Dev: 0\nSum Ratio: 0\nCount: 0"));
    }
}

// The ratio's lower window and offset typed as a user types them: each is
// taken as meant, or the field shows again what it kept and the ratio uses
// that.
TEST(CombineImages, TypedRatioLimitsAreTakenAsMeantOrShownAsKept)
{
    using namespace typedfields;
    // Ratio of a ramp of 1000 + 100 x over a flat 1200: the counted columns are
    // those inside the window from low = 1000 + min x 1900 to low + 0.9 x 1900.
    const auto counted = [](double minimum) {
        // The upper bound is measured from low, not from the minimum of the ramp. For 0.1, low is
        // 1000 + 190 = 1190 and high is 1190 + 1710 = 2900. Columns 2 to 19 (1200 to 2900) are
        // inside, so 18 x 20 = 360 pixels count.
        const int low = int(1000 + minimum * 1900);
        const int high = int(low + 0.9 * 1900);
        // Each column that lies inside adds its 20 rows; both bounds are inclusive.
        int count = 0;
        for (int x = 0; x < 20; ++x)
            count += low <= 1000 + 100 * x && 1000 + 100 * x <= high ? 20 : 0;
        return count;
    };
    for (const TypedCase& c : kDecimals) {
        double expected = 0.0;
        // The skip returns from the whole test, so on a desktop language without a column the
        // offset cases further down are not run either.
        if (!desktopColumn(c, &expected))
            GTEST_SKIP() << "no column for " << QLocale().name().toStdString();
        SCOPED_TRACE(std::string("min ") + c.typed);
        EngineeringWindow shown;
        ScanDataItem* a = shown.open(QStringLiteral("A"), 20, 20, [](int x, int) { return uint16_t(1000 + 100 * x); });
        shown.openFlat(QStringLiteral("B"), 20, 20, 1200);
        shown.activate(a);
        const QString shownText = typedIntoRatioField(shown, "minLineEdit", c.typed);
        // A refused text must leave 0.1, the value the field held before typing; an accepted one
        // must stay exactly as typed.
        EXPECT_EQ(shownText, expected == kKept ? QStringLiteral("0.1") : QString::fromLatin1(c.typed));
        const int count = counted(expected == kKept ? 0.1 : expected);
        // Only the end of the message is compared: the count is its last line and is the one
        // figure that the window formula above predicts.
        EXPECT_TRUE(shown.dialogs.lastText().endsWith(QStringLiteral("Count: %1").arg(count)))
            << shown.dialogs.lastText().toStdString();
    }
    for (const TypedCase& c : kWholes) {
        double expected = 0.0;
        desktopColumn(c, &expected);
        SCOPED_TRACE(std::string("offset ") + c.typed);
        EngineeringWindow shown;
        ScanDataItem* a = shown.openFlat(QStringLiteral("A"), 20, 20, 3000);
        shown.openFlat(QStringLiteral("B"), 20, 20, 1200);
        shown.activate(a);
        const QString shownText = typedIntoRatioField(shown, "offsetLineEdit", c.typed);
        EXPECT_EQ(shownText, expected == kKept ? QStringLiteral("30000") : QString::fromLatin1(c.typed));
        // A ratio of 2.5 is 250 hundredths above the offset.
        const int offset = int(expected == kKept ? 30000 : expected);
        EXPECT_EQ(distinct(tiffPixels(shown.newestDocument())), std::set<int>{250 + offset});
    }
}

// Cropping halves the rows and the height in millimetres together, 200 to 100 and 20 to 10, while
// the width stays at 60 pixels and 6 mm. The flat is uniform, so after normalising it changes
// nothing: A keeps its level 3000 although B is at 1200.
TEST(CombineImages, FlatFieldCropHalvesHeightAndMillimetresAndNamesTheFlat)
{
    struct Case
    {
        bool crop;
        // Null leaves A without a flat-field attribute. Otherwise this is its earlier value, which
        // the result must keep in front of the newly added name.
        const char* oldFlat;
        int height;
        float heightMm;
        const char* attribute;
    };
    const Case cases[] = {
        {true, nullptr, 100, 10.0f, "Flatted with B"},
        {false, "dark 12", 200, 20.0f, "dark 12 flatted with B"},
    };
    for (const Case& c : cases) {
        EngineeringWindow shown;
        ScanDataItem* a = shown.openFlat(QStringLiteral("A"), 60, 200, 3000);
        a->channelImage(0)->setSizeMm(6.0f, 20.0f);
        if (c.oldFlat) {
            const ScanAttributeInfo flat = scanAttributeInfo(AttributeFlatField);
            a->channelImage(0)->setAttribute(ScanAttribute{flat.displayName, flat.key, flat.type, c.oldFlat});
        }
        shown.openFlat(QStringLiteral("B"), 60, 200, 1200);
        shown.activate(a);
        combine(shown, "flatRadioButton", [&c](QDialog& d) {
            // Set explicitly in both cases, so the outcome does not depend on the state in which
            // the dialog opens.
            d.findChild<QCheckBox*>(QStringLiteral("cropCheckBox"))->setChecked(c.crop);
        });
        ASSERT_EQ(shown.documentCount(), 3);
        ScanDataItem* result = shown.newestDocument();
        const TiffPixels pixels = tiffPixels(result);
        EXPECT_EQ(pixels.width, 60);
        EXPECT_EQ(pixels.height, c.height);
        EXPECT_EQ(distinct(pixels), std::set<int>{3000});
        EXPECT_FLOAT_EQ(result->channelImage(0)->heightMm(), c.heightMm);
        EXPECT_FLOAT_EQ(result->channelImage(0)->widthMm(), 6.0f);
        QVariant flat;
        ASSERT_TRUE(result->channelImage(0)->attribute(AttributeFlatField, flat));
        EXPECT_EQ(flat.toString(), QString::fromLatin1(c.attribute));
        EXPECT_EQ(result->description(), QStringLiteral("Flatted image:\nImage 1: A\nImage 2: B"));
    }
}

TEST(CombineImages, NormalisedDifferenceClampsAndRefusesADarkCentre)
{
    EngineeringWindow shown;
    // Centre level 100 scales to 10000, so 1000 would be 100000.
    ScanDataItem* a = shown.open(QStringLiteral("A"), 40, 40, [](int x, int) { return uint16_t(x == 0 ? 1000 : 100); });
    shown.openFlat(QStringLiteral("B"), 40, 40, 100);
    shown.activate(a);
    combine(shown, "flatDiffRadioButton",
            [](QDialog& d) { d.findChild<QCheckBox*>(QStringLiteral("createTraceCheckBox"))->setChecked(true); });
    ASSERT_EQ(shown.documentCount(), 3);
    const TiffPixels pixels = tiffPixels(shown.newestDocument());
    // Column 0 would be 100000 - 10000 = 90000. The clamp has to follow the subtraction: cutting A
    // to 65535 first would leave 55535.
    EXPECT_EQ(pixels.at(0, 3), 65535);
    // Away from column 0 both images are at their centre level, so both scale to 10000 and cancel
    // out.
    EXPECT_EQ(pixels.at(5, 3), 0);

    // A centre level of 0 cannot be scaled to 10000 by any factor. D itself is the fourth
    // document, so a count still at 4 after the merge shows that no result was made.
    ScanDataItem* dark = shown.openFlat(QStringLiteral("D"), 40, 40, 0);
    shown.activate(dark);
    combine(shown, "flatDiffRadioButton");
    EXPECT_EQ(shown.documentCount(), 4);
    EXPECT_EQ(shown.dialogs.messages().last().title, QStringLiteral("Error"));
}

// The sampled points are written to, and replacement points read from, the
// folder the program was started in, without asking: three or more points
// replace the sampled ones, fewer are ignored, and a file that is there but
// cannot be read is told rather than passed over.
TEST(CombineImages, RadialFlatExchangesItsPointsInTheStartFolder)
{
    const struct
    {
        const char* input; // null: no input file
        bool readable;
        // Three points at 10 % replace the sampled ones and take 2000 down to 1800. Two points are
        // too few, and then the flat images leave 2000 as it is.
        int value;         // every pixel of the result
        // The plot shows 5 curves when replacement points are used and 3 when they are not, which
        // reveals the choice independently of the pixels.
        int curves;
        bool told;
    } cases[] = {
        // A flat 10 % fall-off everywhere.
        {"0\t10\n20\t10\nnot a point\n40\t10\nno tab\n", true, 1800, 5, false},
        {"0\t10\n40\t10\n", true, 2000, 3, false},
        {nullptr, true, 2000, 3, false},
        {"0\t10\n20\t10\n40\t10\n", false, 2000, 3, true},
    };
    for (const auto& c : cases) {
        EngineeringWindow shown;
        const QString started = shown.dir.filePath(QStringLiteral("started"));
        ASSERT_TRUE(QDir().mkpath(started));
        // The process must be inside this folder when takeCommandLine runs. That call leaves the
        // current folder somewhere else, and the assertion after it makes sure that the start
        // folder and the current folder can be told apart below.
        const StartedIn in(started);
        ASSERT_TRUE(in.entered());
        QStringList refused;
        takeCommandLine({}, &refused);
        ASSERT_NE(QDir::currentPath(), started);
        const QString input = started + QStringLiteral("/spline_input.txt");
        if (c.input) {
            QFile file(input);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.input);
            file.close();
            if (!c.readable) {
                // Leaves the file in place but takes away the read permission, so it exists and
                // still cannot be opened.
                ASSERT_TRUE(file.setPermissions(QFileDevice::WriteOwner));
            }
        }
        // Some accounts, such as root, read files regardless of their mode, and then the case
        // cannot be set up. It is the last in the table, so skipping here loses no other case.
        if (!c.readable && QFile(input).open(QIODevice::ReadOnly))
            GTEST_SKIP() << "the user reads files whatever their mode";

        ScanDataItem* a = shown.openFlat(QStringLiteral("A"), 60, 40, 2000);
        shown.openFlat(QStringLiteral("B"), 60, 40, 2000);
        shown.activate(a);
        // Starts at -1, so a plot dialog that never opens fails the comparison instead of passing
        // as zero curves.
        int curves = -1;
        // combine() is not used, since it would click a mode; here the one already selected when
        // the dialog opens is run. The two handlers are taken in turn: this one answers the
        // flat-field dialog, the next one the plot.
        shown.dialogs.work([](QDialog& dialog) {
            dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
            return int(QDialog::Accepted);
        });
        shown.dialogs.work([&curves](QDialog& plot) {
            curves = int(plot.findChild<QwtPlot*>()->itemList(QwtPlotItem::Rtti_PlotCurve).size());
            return int(QDialog::Accepted);
        });
        // Counted before the run, so only boxes raised by this merge are compared.
        const int messages = shown.dialogs.messages().size();
        shown.window.findChild<QAction*>(QStringLiteral("actionFlatFieldImage"))->trigger();

        EXPECT_EQ(shown.dialogs.fileDialogCount(), 0);
        EXPECT_EQ(curves, c.curves) << c.input;
        EXPECT_EQ(shown.dialogs.messages().size(), messages + (c.told ? 1 : 0)) << c.input;
        if (c.told) {
            EXPECT_TRUE(shown.dialogs.lastText().startsWith(QStringLiteral("Unable to read file '")))
                << shown.dialogs.lastText().toStdString();
            EXPECT_TRUE(shown.dialogs.lastText().contains(QStringLiteral("started/spline_input.txt'.")))
                << shown.dialogs.lastText().toStdString();
        }
        QFile written(started + QStringLiteral("/spline_output.txt"));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.input;
        const QList<QByteArray> lines = written.readAll().split('\n');
        // Fifteen points, each ended by a newline, split into 16 parts of which the last is empty.
        ASSERT_EQ(lines.size(), 16);
        EXPECT_TRUE(lines.last().isEmpty());
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(lines[i].count('\t'), 1) << i;
        // Meaningful only because the current folder is known to differ from the start folder: the
        // points must not end up here.
        EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("spline_output.txt"))));
        ASSERT_EQ(shown.documentCount(), 3);
        EXPECT_EQ(distinct(tiffPixels(shown.newestDocument())), std::set<int>{c.value}) << c.input;
        EXPECT_EQ(shown.newestDocument()->description(),
                  QStringLiteral("Flat Diffed image:\nImage 1: A\nImage 2: B"));
    }
}

TEST(HdrMerge, SaturatedPixelsComeFromTheShortExposure)
{
    EngineeringWindow shown;
    // The short values run from 500 to 1489. The long exposure reaches 4095 once the short one is
    // 1024 or more, which is from column 26, row 4 onwards.
    const auto shortValue = [](int x, int y) { return uint16_t(500 + 20 * x + y); };
    // Four times as long, one count above in odd columns, cut at the maximum.
    const auto longValue = [&shortValue](int x, int y) {
        return uint16_t(std::min(4095, 4 * shortValue(x, y) + (x % 2)));
    };
    ScanDataItem* shortExposure = shown.open(QStringLiteral("S"), 50, 10, shortValue, 4095);
    shown.open(QStringLiteral("L"), 50, 10, longValue, 4095);
    shown.activate(shortExposure);

    shown.dialogs.work([](QDialog& dialog) {
        dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        return int(QDialog::Accepted);
    });
    shown.window.findChild<QAction*>(QStringLiteral("actionHDR_Dialog"))->trigger();
    ASSERT_EQ(shown.documentCount(), 3);
    ScanDataItem* result = shown.newestDocument();
    EXPECT_EQ(result->name(), QStringLiteral("S+L"));
    EXPECT_EQ(result->description(), QStringLiteral("HDR image:\nImage 1: S\nImage 2: L\n"));

    // The ratio of the sums over the pixels inside both windows (40 .. 3891).
    double sumShort = 0, sumLong = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 50; ++x)
            if (longValue(x, y) >= 40 && longValue(x, y) <= 3891 && shortValue(x, y) >= 40) {
                sumShort += shortValue(x, y);
                sumLong += longValue(x, y);
            }
    const double ratio = sumShort / sumLong;
    const TiffPixels pixels = tiffPixels(result);
    int saturated = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 50; ++x) {
            // The window only limits what enters the ratio. A long value between 3892 and 4094,
            // such as 4001 at column 25, row 0, is still used and scaled; only values at the
            // maximum are replaced.
            if (longValue(x, y) >= 4095) {
                ++saturated;
                // The short value is taken over unscaled, so the whole result is on the scale of
                // the short exposure.
                EXPECT_EQ(pixels.at(x, y), shortValue(x, y)) << x << "," << y;
            } else {
                EXPECT_EQ(pixels.at(x, y), int(longValue(x, y) * ratio + 0.5)) << x << "," << y;
            }
        }
    // Makes sure the replacement branch was really exercised, so the loop cannot pass without
    // testing it.
    EXPECT_GT(saturated, 0);
}

TEST(HdrMerge, ImagesWithoutCommonPixelsStillMerge)
{
    // Every pixel lies below the lower cut: the ratio falls back to the means.
    auto dark = OstrelNative::createRawImage(OstrelNative::ImageSize{4, 1}, 65535);
    auto darker = OstrelNative::createRawImage(OstrelNative::ImageSize{4, 1}, 65535);
    {
        // Both claims end with this block, before mergePair reads the images.
        OstrelNative::RawImageClaim a(*dark), b(*darker);
        for (int i = 0; i < 4; ++i) {
            a.data()[i] = 200;
            b.data()[i] = 100;
        }
    }
    const auto merged = HDRDialog::mergePair(*dark, *darker);
    const OstrelNative::RawImageConstClaim claim(*merged);
    // The means give 100 / 200 = 0.5, and 200 x 0.5 = 100 in all four pixels.
    EXPECT_EQ(std::vector<uint16_t>(claim.data(), claim.data() + 4), std::vector<uint16_t>(4, 100));
}

} // namespace

namespace {

TEST(CombineImages, WideImageDiagonalsStayInsideTheImage)
{
    // In a 30 x 10 image the last columns of the diagonal round to row 10.
    auto image = OstrelNative::createRawImage(OstrelNative::ImageSize{30, 10}, 65535);
    {
        OstrelNative::RawImageClaim claim(*image);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 30; ++x)
                claim.row(y)[x] = y == 9 ? 5000 : 0;
    }
    QVector<double> distances, percents;
    FlatFieldImageDialog::diagonalProfile(*image, 0, distances, percents);
    // Asserted before last(), which may not be called on an empty vector.
    ASSERT_EQ(distances.size(), 15);
    // The main diagonal's last row is clamped to row 9 (5000), the other
    // diagonal is at row 1 (0): (5000 + 0) / 2 / 100.
    EXPECT_DOUBLE_EQ(percents.last(), 25.0);
}

} // namespace
