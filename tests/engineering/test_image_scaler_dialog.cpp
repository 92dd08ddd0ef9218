// The image scaler: its size fields follow the active image, each method makes
// a new document of the right size that keeps the source's description, and
// a size without pixels is refused.
#include "EngineeringFixture.h"

#include "tools/ImageScalerDialog.h"

#include "document/ScanAttribute.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Checks the image scaler by working its dialog over one richly described source image. The
// constructor does the whole setup: it opens the source, gives it a size in millimetres, units, a
// data ceiling and an attribute, and only then triggers the menu action that yields the dialog.
// The tests press the dialog's buttons, then compare the newest document with that description.
// Since the dialog pointer is null if no window appeared, each test asserts it before using
// child().
struct ScalerTool : EngineeringWindow
{
    ScanDataItem* source = nullptr;
    ImageScalerDialog* dialog = nullptr;

    ScalerTool()
    {
        source = open(QStringLiteral("gel"), 640, 480, [](int x, int y) { return uint16_t(x + y); }, 4095);
        source->channelImage(0)->setSizeMm(160.0f, 120.0f);
        source->channelImage(0)->setUnits(QStringLiteral("OD"));
        // Kept different from the maximum of 4095, so that a result mixing up the two values would
        // be noticed. The pixels reach only 639 + 479 = 1118.
        source->channelImage(0)->rawImage()->setDataCeiling(4000);
        ScanAttribute imager;
        imager.displayName = QStringLiteral("Imager");
        imager.key = QStringLiteral("imager");
        imager.value = QStringLiteral("bench");
        source->channelImage(0)->setAttribute(imager);
        window.findChild<QAction*>(QStringLiteral("actionImageScaler"))->trigger();
        dialog = topLevels<ImageScalerDialog>().value(0);
    }
    template <class T>
    T* child(const char* name) const
    {
        return dialog->findChild<T*>(QString::fromLatin1(name));
    }
    QString attribute(ScanDataItem* document, const QString& name) const
    {
        // Searches by display name, not by key, and the first match wins; without a match the
        // result is a null string.
        for (const ScanAttribute& a : document->channelImage(0)->attributes()) {
            if (a.displayName == name)
                return a.value.toString();
        }
        return QString();
    }
};

} // namespace

TEST(ImageScaler, FieldsFollowTheImageAndTheFactorButtons)
{
    ScalerTool tool;
    ASSERT_NE(tool.dialog, nullptr);
    // The fields open at twice the source: 2 * 640 = 1280 and 2 * 480 = 960.
    EXPECT_EQ(tool.child<QLineEdit>("widthLineEdit")->text(), QStringLiteral("1280"));
    EXPECT_EQ(tool.child<QLineEdit>("heightLineEdit")->text(), QStringLiteral("960"));
    tool.child<QRadioButton>("resizeButton")->click();
    tool.child<QToolButton>("x3toolButton")->click();
    // The factor applies to the source and not to what the field held: 3 * 640 = 1920, whereas 3 *
    // 1280 would be 3840.
    EXPECT_EQ(tool.child<QLineEdit>("widthLineEdit")->text(), QStringLiteral("1920"));
    EXPECT_EQ(tool.child<QLineEdit>("heightLineEdit")->text(), QStringLiteral("1440"));
}

TEST(ImageScaler, EachMethodMakesANewDocumentThatKeepsTheSourcesDescription)
{
    // Positive entries are pixels, negative ones percentages of the source: -50 gives 640 * 50 /
    // 100 = 320 and -25 gives 480 * 25 / 100 = 120. The sides are independent, so the proportions
    // may change, as in 300 x 100.
    const struct
    {
        const char* button;
        const char* width;
        const char* height;
        const char* interpolation;
        int expectedWidth;
        int expectedHeight;
        const char* method;
    } cases[] = {
        {"doubleButton", "", "", "", 1280, 960, "cimg::resize_doubleXY"},
        {"tripleButton", "", "", "", 1920, 1440, "cimg::resize_tripleXY"},
        {"resizeButton", "300", "100", "Bicubic", 300, 100, "cimg::resize(Bicubic)"},
        {"resizeButton", "-50", "-25", "Linear", 320, 120, "cimg::resize(Linear)"},
    };
    for (const auto& c : cases) {
        ScalerTool tool;
        ASSERT_NE(tool.dialog, nullptr);
        tool.child<QRadioButton>(c.button)->click();
        // An empty width marks the double and triple methods, which take their factor from the
        // button and leave the fields and the interpolation alone.
        if (*c.width) {
            tool.child<QLineEdit>("widthLineEdit")->setText(QString::fromLatin1(c.width));
            tool.child<QLineEdit>("heightLineEdit")->setText(QString::fromLatin1(c.height));
            auto* interpolation = tool.child<QComboBox>("interComboBox");
            interpolation->setCurrentIndex(interpolation->findText(QString::fromLatin1(c.interpolation)));
        }
        tool.child<QPushButton>("resizePushButton")->click();
        // Stops here if nothing was made, because newestDocument() would then return the source
        // and the checks below would judge the wrong image.
        ASSERT_EQ(tool.documentCount(), 2) << c.method;
        ScanDataItem* result = tool.newestDocument();
        const ScanImage* image = result->channelImage(0);
        EXPECT_EQ(result->name(), QStringLiteral("New Image"));
        EXPECT_EQ(image->width(), c.expectedWidth) << c.method;
        EXPECT_EQ(image->height(), c.expectedHeight) << c.method;
        // The physical size stays while the pixel count changes, so the pixel pitch shifts: 160 mm
        // over 640 pixels is 0.25 mm each, over 1280 pixels 0.125 mm.
        EXPECT_EQ(image->widthMm(), 160.0f);
        EXPECT_EQ(image->heightMm(), 120.0f);
        EXPECT_EQ(image->units(), QStringLiteral("OD"));
        EXPECT_EQ(image->maxValue(), 4095);
        EXPECT_EQ(image->dataCeiling(), 4000);
        EXPECT_EQ(tool.attribute(result, QStringLiteral("Imager")), QStringLiteral("bench"));
        // The method is added as an attribute beside those carried over from the source.
        EXPECT_EQ(tool.attribute(result, QStringLiteral("Resize Method")), QString::fromLatin1(c.method));
        EXPECT_TRUE(tool.child<QLabel>("timeLabel")->text().endsWith(QStringLiteral(" ms")));
        EXPECT_EQ(tool.source->undoStack()->count(), 0);
    }
}

TEST(ImageScaler, ASizeWithoutPixelsOrPastTheLargestPixelCountIsRefused)
{
    // Zero is tried on each side separately, then text that is no number. The last pair multiplies
    // to 2^32 = 4294967296, which a 32-bit product would wrap to 0.
    const struct
    {
        const char* width;
        const char* height;
    } cases[] = {{"0", "960"}, {"1280", "0"}, {"x", "960"}, {"65536", "65536"}};
    for (const auto& c : cases) {
        ScalerTool tool;
        ASSERT_NE(tool.dialog, nullptr);
        // Selects the method that reads the fields; doubling and tripling work without them.
        tool.child<QRadioButton>("resizeButton")->click();
        tool.child<QLineEdit>("widthLineEdit")->setText(QString::fromLatin1(c.width));
        tool.child<QLineEdit>("heightLineEdit")->setText(QString::fromLatin1(c.height));
        tool.child<QPushButton>("resizePushButton")->click();
        EXPECT_EQ(tool.documentCount(), 1) << c.width << " x " << c.height;
        ASSERT_EQ(tool.dialogs.messages().size(), 1) << c.width << " x " << c.height;
        EXPECT_EQ(tool.dialogs.messages().first().title, QStringLiteral("Error"));
    }
}

TEST(ImageScaler, ClosingTheLastDocumentDisablesTheTool)
{
    ScalerTool tool;
    ASSERT_NE(tool.dialog, nullptr);
    // Shows that the button was enabled at first, so that the check after closing proves a change.
    EXPECT_TRUE(tool.child<QPushButton>("resizePushButton")->isEnabled());
    // The answer must be in place before closing, as a question would come up inside
    // closeAllSubWindows().
    tool.dialogs.answer(QMessageBox::No);
    tool.window.mdiArea()->closeAllSubWindows();
    // Lets events posted by the closing run before the widgets are looked at.
    QApplication::processEvents();
    EXPECT_FALSE(tool.child<QPushButton>("resizePushButton")->isEnabled());
    EXPECT_FALSE(tool.child<QWidget>("methodGroupBox")->isEnabled());
}
