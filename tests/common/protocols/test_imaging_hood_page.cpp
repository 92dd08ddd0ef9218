// The hood imaging page, its gel size picture and the signal accumulation
// set-up, on a scripted hood imager.
#include "TemporaryHome.h"

#include "HoodFakes.h"
#include "ScriptedDialogs.h"
#include "TypedCases.h"

#include "protocols/Application.h"
#include "protocols/GelTypes.h"
#include "protocols/ImagerManagerIF.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/TolvarSettingsAccessorIF.h"
#include "protocols/ui/ExposureGroupWidget.h"
#include "protocols/ui/GelSizeWidget.h"
#include "protocols/ui/ImagingKQStepWidget.h"
#include "protocols/ui/SamModeSetupDialog.h"
#include "protocols/ui/SamSequenceWidget.h"
#include "ui_ExposureGroupWidget.h"
#include "ui_ImagingKQStepWidget.h"
#include "ui_SamModeSetupDialog.h"

#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimeLine>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using namespace LumistoTest;

namespace {

class HoodManager : public ImagerManagerIF
{
public:
    HoodManager() { setInstance(this); }
    ~HoodManager() override { setInstance(nullptr); }
    Imager* imager(int) const override { return nullptr; }
    bool isImagerOpen(int) const override { return false; }
    bool allImagersClosed() const override { return true; }
    ImagerSettingsAccessor* imagerSettings(int type) override
    {
        return isTolvarImagerType(type) ? &accessor : nullptr;
    }
    QList<ImagerStatusRecord> imagerStatusList() const override { return {}; }
    Imager* openImager(int) override { return nullptr; }
    void closeImager(Imager*) override {}
    int defaultImagerType() const override { return 3; }
    void setDefaultImager(int) override {}

    ScriptedHoodAccessor accessor;
};

struct HoodPage
{
    explicit HoodPage(int imagerType, Application* application = nullptr, int exposureMode = 0)
        : protocol(imagerType)
    {
        protocol.setExposureMode(exposureMode);
        if (application)
            protocol.setApplication(application);
    }
    ImagingKQStepWidget& page()
    {
        if (!mPage)
            mPage = std::make_unique<ImagingKQStepWidget>(&protocol, 2);
        return *mPage;
    }
    Ui::ImagingKQStepWidget& ui() { return *page().form(); }
    Ui::ExposureGroupWidget& exposure() { return *page().exposureGroup()->form(); }
    bool choose(const QString& groupName, const QString& name)
    {
        std::unique_ptr<QMenu> menu(page().createApplicationMenu());
        for (QAction* group : menu->actions()) {
            if (!group->menu() || group->text() != groupName)
                continue;
            for (QAction* entry : group->menu()->actions()) {
                if (entry->text() == name) {
                    entry->trigger();
                    return true;
                }
            }
        }
        return false;
    }
    void type(QLineEdit* field, const QString& text)
    {
        field->setText(text);
        field->setModified(true);  // as typing leaves it
        emit field->editingFinished();
    }

    TemporaryHome home;
    HoodManager manager;
    ProtocolSettings protocol;

private:
    std::unique_ptr<ImagingKQStepWidget> mPage;
};

TEST(HoodImagingPage, ApplicationDecidesWhatIsShownAndTheExposureMode)
{
    const struct
    {
        int imagerType;
        int applicationId, lightSource, filter;
        int exposureMode;
        bool whiteTrans;
        int modeAfter;
        int exposurePage;
        const char* picture; // the light text, or the instruction when there is no picture
        const char* position; // after the filter name
    } cases[] = {
        // Chemiluminescence on the KQT+ becomes signal accumulation ...
        {3, 23, 0, 0, 0, false, 2, 1, "Place sample on UV Transilluminator", ""},
        // ... unless the protocol was set to a manual time.
        {3, 23, 0, 0, 1, false, 1, 1, "Place sample on UV Transilluminator", ""},
        // The KQ+ has no signal accumulation: automatic exposure.
        {2, 23, 0, 0, 2, false, 0, 0, "Place sample on UV Transilluminator", ""},
        // UV and epi-illumination: the same instruction, no picture.
        {2, 1, 1, 1, 0, false, 0, 0, "Place sample on UV Transilluminator", "(Filter 1)"},
        {3, 1, 3, 1, 0, false, 0, 0, "Place sample on UV Transilluminator", "(Filter 1)"},
        {3, 6, 2, 5, 0, true, 0, 0, "White Light Transilluminator", "(Filter 2)"},
        {3, 6, 2, 5, 0, false, 0, 0, "White Light Conversion Screen", "(Filter 2)"},
        {2, 12, 4, 7, 0, false, 0, 0, "QuendaBlue Conversion Screen", "(Unknown)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.applicationId * 100 + c.imagerType * 10 + c.exposureMode);
        HoodPage hood(c.imagerType, new OmbrionApplication(c.applicationId, c.lightSource, c.filter), c.exposureMode);
        hood.manager.accessor.whiteTrans = c.whiteTrans;
        hood.page();
        EXPECT_EQ(hood.protocol.exposureMode(), c.modeAfter);
        EXPECT_EQ(hood.exposure().exposureStack->currentIndex(), c.exposurePage);
        EXPECT_EQ(hood.exposure().timedButton->isChecked(), c.modeAfter == 1);
        EXPECT_EQ(hood.exposure().samRadioButton->isChecked(), c.modeAfter == 2);
        const bool hasPicture = hood.ui().lightPictureLabel->pixmap() && !hood.ui().lightPictureLabel->pixmap()->isNull();
        EXPECT_EQ(hasPicture, c.lightSource == 2 || c.lightSource == 4);
        if (hasPicture) {
            EXPECT_EQ(hood.ui().lightTextLabel->text(), QString::fromLatin1(c.picture));
        } else {
            EXPECT_EQ(hood.ui().lightPictureLabel->text(), QString::fromLatin1(c.picture));
            EXPECT_TRUE(hood.ui().lightTextLabel->text().isEmpty()) << hood.ui().lightTextLabel->text().toStdString();
        }
        EXPECT_TRUE(hood.ui().info1Label->text().endsWith(QLatin1Char(' ') + QString::fromLatin1(c.position)))
            << hood.ui().info1Label->text().toStdString();
        // Binning is a KQT+ line only.
        EXPECT_EQ(hood.ui().binningLabel->isHidden(), c.imagerType == 2);
        EXPECT_EQ(hood.exposure().timeLineEdit->toolTip(),
                  QStringLiteral("Valid range: 0.001 sec - %1 sec").arg(c.imagerType == 2 ? 99 : 7200));
    }

    // From a screen application to chemiluminescence: the picture and its
    // name go, the instruction takes their place.
    HoodPage hood(3, new OmbrionApplication(6, 2, 5));
    EXPECT_EQ(hood.ui().lightTextLabel->text(), QStringLiteral("White Light Conversion Screen"));
    ASSERT_TRUE(hood.choose(QStringLiteral("Blots"), OmbrionApplication(23, 0, 0).name()));
    EXPECT_TRUE(!hood.ui().lightPictureLabel->pixmap() || hood.ui().lightPictureLabel->pixmap()->isNull());
    EXPECT_EQ(hood.ui().lightPictureLabel->text(), QStringLiteral("Place sample on UV Transilluminator"));
    EXPECT_TRUE(hood.ui().lightTextLabel->text().isEmpty());
}

TEST(HoodImagingPage, TypedAreaIsKeptOnlyWithinTheImagerLimits)
{
    const struct
    {
        int imagerType;
        bool height;
        const char* typed;
        float stored; // 0: the field is reset to the record
        const char* widthShown;
    } cases[] = {
        {2, false, "26", 26.0f, "26.0"},  {2, false, "26.1", 0, "20.0"}, {2, false, "4.9", 0, "20.0"},
        {2, true, "15", 20.0769f, "20.1"}, {2, true, "19.5", 0, "20.0"}, {2, true, "3.7", 0, "20.0"},
        {3, false, "35", 35.0f, "35.0"},  {3, false, "6.5", 6.5f, "6.5"}, {3, false, "6.4", 0, "20.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.height ? " high" : " wide"));
        HoodPage hood(c.imagerType);
        hood.protocol.setGelId(1);
        hood.protocol.setImageAreaWidth(20.0f);
        hood.page().refreshFromSettings();
        hood.type(c.height ? hood.ui().heightLineEdit : hood.ui().widthLineEdit, QString::fromLatin1(c.typed));
        EXPECT_NEAR(hood.protocol.imageAreaWidth(), c.stored > 0 ? c.stored : 20.0f, 1e-3);
        EXPECT_EQ(hood.ui().widthLineEdit->text(), QString::fromLatin1(c.widthShown));
        EXPECT_EQ(hood.protocol.gelId(), 1);
    }
}

// What a field keeps after a text is typed on the desktop the test runs on
// (German, English or C): the number taken, or kKept when the text is
// refused and the field shows again what the record kept.
using typedcases::desktopColumn;
using typedcases::kKept;
using typedcases::TypedCase;

// Types text into field as a user does, over whatever it shows, and leaves
// the field with Tab.
void typeAndLeave(QLineEdit* field, const QString& text)
{
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_FALSE(field->hasFocus());
}

// The exposure time and the imaging area, typed in either notation on the
// desktop the run has: each text is taken as the user meant it, or refused
// and the kept value shown again; never shown but not taken.
TEST(HoodImagingPage, TypedNumbersAreTakenAsMeantOrShownAsKept)
{
    const TypedCase exposures[] = {
        {"2.5", 2.5, 2.5, 2.5},
        {"2,5", 2.5, kKept, kKept},
        {"0,005", 0.005, kKept, kKept},
        {"0.005", 0.005, 0.005, 0.005},
        // Grouped as German desktops group: twelve hundred seconds.
        {"1.200", 1200.0, 1.2, 1.2},
        {"1,200", 1.2, 1200.0, 1200.0},
        {"12.5", 12.5, 12.5, 12.5},
        // The fourth decimal cannot be typed; no time under a millisecond.
        {"0.0005", 0.001, 0.001, 0.001},
        // An exponent moves the decimals: 1.5 ms has a fourth the field cannot keep.
        {"15e-4", kKept, kKept, kKept},
        // Above the imager's longest time: the longest.
        {"9999", 7200.0, 7200.0, 7200.0},
        {"abc", kKept, kKept, kKept},
        {"-", kKept, kKept, kKept},
    };
    const TypedCase areas[] = {
        {"12.5", 12.5, 12.5, 12.5},
        {"12,5", 12.5, kKept, kKept},
        {"25", 25.0, 25.0, 25.0},
        // Outside the imager's widths, read either way.
        {"1.200", kKept, kKept, kKept},
        {"0,005", kKept, kKept, kKept},
        {"", kKept, kKept, kKept},
    };
    QLocale plain;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    for (const TypedCase& c : exposures) {
        double expected = 0.0;
        if (!desktopColumn(c, &expected))
            GTEST_SKIP() << "no column for " << QLocale().name().toStdString();
        SCOPED_TRACE(std::string("exposure ") + c.typed);
        HoodPage hood(3);
        hood.protocol.setExposureTime(0.5);
        hood.page().show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&hood.page()));
        hood.exposure().timedButton->click();
        typeAndLeave(hood.exposure().timeLineEdit, QString::fromLatin1(c.typed));
        const double kept = expected == kKept ? 0.5 : expected;
        EXPECT_DOUBLE_EQ(hood.protocol.exposureTime(), kept);
        EXPECT_EQ(hood.exposure().timeLineEdit->text(), plain.toString(kept, 'f', 3));
    }
    for (const TypedCase& c : areas) {
        double expected = 0.0;
        desktopColumn(c, &expected);
        SCOPED_TRACE(std::string("area ") + c.typed);
        HoodPage hood(3);
        hood.protocol.setGelId(1);
        hood.protocol.setImageAreaWidth(20.0f);
        hood.page().refreshFromSettings();
        hood.page().show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&hood.page()));
        typeAndLeave(hood.ui().widthLineEdit, QString::fromLatin1(c.typed));
        const double kept = expected == kKept ? 20.0 : expected;
        EXPECT_FLOAT_EQ(hood.protocol.imageAreaWidth(), float(kept));
        EXPECT_EQ(hood.ui().widthLineEdit->text(), plain.toString(kept, 'f', 1));
        // Tabbing on past the height, which shows the width rounded, keeps the width.
        hood.ui().heightLineEdit->setFocus();
        QTest::keyClick(hood.ui().heightLineEdit, Qt::Key_Tab);
        EXPECT_FLOAT_EQ(hood.protocol.imageAreaWidth(), float(kept));
    }
}

// On a German desktop every number of the page is in its notation: the
// image area of a gel type from the list (disabled fields) beside the
// exposure time, the previous exposure and the time's range, and the area
// once typed.
TEST(HoodImagingPage, NumbersShowInTheDesktopsNotation)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        HoodPage hood(3);
        hood.protocol.setExposureTime(0.5);
        hood.protocol.setPreviousExposure(1.25f);
        hood.page().show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&hood.page()));
        hood.ui().listButton->click();
        const int solvo = hood.ui().sizeComboBox->findData(2);
        ASSERT_GE(solvo, 0);
        hood.ui().sizeComboBox->setCurrentIndex(solvo);
        EXPECT_FALSE(hood.ui().widthLineEdit->isEnabled());
        EXPECT_EQ(hood.ui().widthLineEdit->text(), QStringLiteral("9,0"));
        EXPECT_EQ(hood.ui().heightLineEdit->text(), QStringLiteral("6,7"));
        EXPECT_EQ(hood.exposure().timeLineEdit->text(), QStringLiteral("0,500"));
        EXPECT_EQ(hood.exposure().previousExpLabel->text(), QStringLiteral("(Previous exposure: 1,250 sec)"));
        EXPECT_EQ(hood.exposure().timeLineEdit->toolTip(), QStringLiteral("Valid range: 0,001 sec - 7200 sec"));

        hood.ui().widthButton->click();
        typeAndLeave(hood.ui().widthLineEdit, QStringLiteral("9,5"));
        EXPECT_FLOAT_EQ(hood.protocol.imageAreaWidth(), 9.5f);
        EXPECT_EQ(hood.ui().widthLineEdit->text(), QStringLiteral("9,5"));
        EXPECT_EQ(hood.ui().heightLineEdit->text(), QStringLiteral("7,1"));
    }
    QLocale::setDefault(previous);
}

TEST(HoodImagingPage, HandTypedAreaReopensInWidthMode)
{
    HoodPage hood(2);
    hood.protocol.setGelId(1);
    hood.protocol.setImageAreaWidth(20.0f);
    EXPECT_EQ(hood.ui().widthLineEdit->text(), QStringLiteral("20.0"));
    EXPECT_EQ(hood.ui().heightLineEdit->text(), QStringLiteral("14.9"));
    hood.page().refreshFromSettings();
    EXPECT_TRUE(hood.ui().widthButton->isChecked());
    EXPECT_FALSE(hood.ui().sizeComboBox->isEnabled());
    EXPECT_TRUE(hood.ui().widthLineEdit->isEnabled());
    EXPECT_FLOAT_EQ(hood.protocol.imageAreaWidth(), 20.0f);

    // Back to the list: the gel type chosen there sets the area.
    hood.ui().listButton->click();
    EXPECT_EQ(hood.protocol.gelId(), hood.ui().sizeComboBox->currentData().toInt());
    EXPECT_FLOAT_EQ(hood.protocol.imageAreaWidth(), GelTypes::fieldWidth(hood.protocol.gelId()));
}

TEST(HoodImagingPage, ChoosingAnApplicationRefillsTheGelTypes)
{
    const struct
    {
        const char* group;
        const char* name;
        bool typedArea;
        int firstGel;
        int gelAfter;
    } cases[] = {
        {"Nucleic Acid Gels", "Ethidium Bromide", false, 6, 6},
        {"Protein Gels", "Coomassie Blue", false, 2, 2},
        {"Protein Gels", "Coomassie Blue", true, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HoodPage hood(3);
        hood.manager.accessor.groups[1] = {OmbrionApplication(11, 4, 1)};
        hood.page();
        // The gel type the user picked before is still offered, and still replaced.
        hood.ui().sizeComboBox->setCurrentIndex(hood.ui().sizeComboBox->findData(4));
        if (c.typedArea)
            hood.ui().widthButton->click();
        ASSERT_TRUE(hood.choose(QString::fromLatin1(c.group), QString::fromLatin1(c.name)));
        EXPECT_EQ(hood.ui().sizeComboBox->currentData().toInt(), c.firstGel);
        EXPECT_EQ(hood.protocol.gelId(), c.gelAfter);
        ASSERT_NE(hood.protocol.application(), nullptr);
        EXPECT_EQ(hood.protocol.application()->name(), QString::fromLatin1(c.name));
    }
}

TEST(HoodImagingPage, SignalAccumulationSetupAndSummary)
{
    HoodPage hood(3, new OmbrionApplication(23, 0, 0));
    ScriptedDialogs dialogs;
    EXPECT_TRUE(hood.exposure().samLabel->text().isEmpty());
    dialogs.work([](QDialog& dialog) {
        auto& setup = static_cast<SamModeSetupDialog&>(dialog);
        setup.form()->firstLineEdit->setText("10");
        setup.form()->lastLineEdit->setText("60");
        setup.form()->numberLineEdit->setText("6");
        setup.onOkClicked();
        return dialog.result();
    });
    hood.exposure().samPushButton->click();
    EXPECT_EQ(hood.exposure().samLabel->text(), QStringLiteral("(First: 10 sec, Last: 60 sec, Images: 6)"));

    QString text;
    ImagingKQStepWidget::summaryText(hood.protocol, text);
    EXPECT_TRUE(text.contains(QStringLiteral("Exposure = Signal Accumulation\n"))) << text.toStdString();
    hood.protocol.setGelId(1);
    hood.protocol.setImageAreaWidth(20.0f);
    ImagingKQStepWidget::summaryText(hood.protocol, text);
    EXPECT_TRUE(text.contains(QStringLiteral("\nSize = 20.0 cm Width\n"))) << text.toStdString();
    hood.protocol.setGelId(4);
    ImagingKQStepWidget::summaryText(hood.protocol, text);
    EXPECT_TRUE(text.contains(QStringLiteral("\nSize = Varnel KARVIK Sorra Gel\n")));
}

TEST(SignalAccumulationSetup, OkRefusesWhatTheSeriesCannotTake)
{
    const struct
    {
        const char* first;
        const char* last;
        const char* number;
        const char* message; // empty: accepted
    } cases[] = {
        {"5", "5", "3", "Invalid input\nLast image time same as first image time"},
        {"10", "5", "3", "Invalid input\nLast image time smaller than first image time"},
        {"", "60", "6", "Invalid input for first image time"},
        {"10", "", "6", "Invalid input for last image time"},
        // One image cannot make a series, even when the field was never corrected.
        {"10", "60", "1", "Invalid input for number of images"},
        {"10", "60", "", "Invalid input for number of images"},
        {"10", "60", "2", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ProtocolSettings protocol(3);
        ScriptedDialogs dialogs;
        SamModeSetupDialog dialog(&protocol);
        // A record never set up opens empty.
        EXPECT_TRUE(dialog.form()->firstLineEdit->text().isEmpty());
        dialog.form()->firstLineEdit->setText(QString::fromLatin1(c.first));
        dialog.form()->lastLineEdit->setText(QString::fromLatin1(c.last));
        dialog.form()->numberLineEdit->setText(QString::fromLatin1(c.number));
        dialog.onOkClicked();
        const bool accepted = *c.message == '\0';
        EXPECT_EQ(dialog.result(), accepted ? QDialog::Accepted : QDialog::Rejected);
        if (accepted) {
            EXPECT_TRUE(dialogs.messages().isEmpty());
            EXPECT_EQ(protocol.firstImageTime(), 10);
            EXPECT_EQ(protocol.lastImageTime(), 60);
            EXPECT_EQ(protocol.samImageCount(), 2);
        } else {
            ASSERT_EQ(dialogs.messages().size(), 1);
            EXPECT_EQ(dialogs.messages().first().title, QStringLiteral("Invalid Input"));
            EXPECT_EQ(dialogs.lastText(), QString::fromLatin1(c.message));
            EXPECT_EQ(protocol.firstImageTime(), -1);
        }
    }
}

// The set-up reads its fields in the notation its validators check them in:
// a time grouped as the desktop groups it is taken, and a text that is no
// whole number is refused in the dialog's words.
TEST(SignalAccumulationSetup, ReadsTimesAsItsFieldsAcceptThem)
{
    const struct
    {
        QString last;
        bool typed; // else put in whole, as a paste into a field not left yet
        int taken; // 0: refused with the message
    } cases[] = {
        {QLocale().toString(1200), true, 1200},
        {"1200", true, 1200},
        // A decimal number is no time in whole seconds.
        {QLocale().toString(12.5, 'f', 1), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last.toStdString());
        ProtocolSettings protocol(3);
        ScriptedDialogs dialogs;
        SamModeSetupDialog dialog(&protocol);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        typeAndLeave(dialog.form()->firstLineEdit, QStringLiteral("10"));
        typeAndLeave(dialog.form()->numberLineEdit, QStringLiteral("5"));
        if (c.typed)
            typeAndLeave(dialog.form()->lastLineEdit, c.last);
        else
            dialog.form()->lastLineEdit->setText(c.last);
        EXPECT_EQ(dialog.form()->lastLineEdit->text(), c.last);
        dialog.onOkClicked();
        if (c.taken != 0) {
            EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.lastText().toStdString();
            EXPECT_EQ(protocol.lastImageTime(), c.taken);
        } else {
            EXPECT_EQ(dialogs.lastText(), QStringLiteral("Invalid input for last image time"));
            EXPECT_EQ(protocol.lastImageTime(), -1);
        }
    }
}

// A number above a field's top can be typed whole, and leaving the field
// puts the top in its place: "150" images are not kept as "15".
TEST(SignalAccumulationSetup, NumbersAboveTheTopBecomeTheTop)
{
    const struct
    {
        int imagerType;
        const char* field;
        const char* typed;
        const char* kept;
    } cases[] = {
        {3, "numberLineEdit", "150", "100"},
        {3, "lastLineEdit", "8000", "7200"},
        {3, "firstLineEdit", "8000", "7200"},
        // Longer than the top: no typing brings it back, the toolkit's rule.
        {2, "lastLineEdit", "150", "15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ProtocolSettings protocol(c.imagerType);
        SamModeSetupDialog dialog(&protocol);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        auto* field = dialog.findChild<QLineEdit*>(QString::fromLatin1(c.field));
        ASSERT_NE(field, nullptr);
        typeAndLeave(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(field->text(), QString::fromLatin1(c.kept));
    }
}

TEST(SignalAccumulationSetup, TimeBarMarksTheImages)
{
    SamSequenceWidget bar;
    bar.resize(400, 60);
    bar.setSequence(1, 100, 5);
    EXPECT_DOUBLE_EQ(bar.imageTime(2), 25.75);
    EXPECT_DOUBLE_EQ(bar.imageTime(4), 75.25);
    const QImage picture = bar.grab().toImage();
    const int y = 30;
    // W = 399: image 2 at x 102, image 3 at 201, image 4 at 300.
    EXPECT_EQ(qRed(picture.pixel(2, y)), 150);
    EXPECT_EQ(qRed(picture.pixel(50, y)), 171);
    EXPECT_EQ(qRed(picture.pixel(150, y)), 192);
    EXPECT_EQ(qRed(picture.pixel(250, y)), 213);
    // The segment from image 4 to image 5 stays unfilled.
    EXPECT_EQ(picture.pixel(350, y), bar.grab().toImage().pixel(350, y));
    EXPECT_NE(qRed(picture.pixel(350, y)), 213);

    // A first time equal to the last draws nothing through the fields.
    ProtocolSettings protocol(3);
    SamModeSetupDialog dialog(&protocol);
    dialog.form()->firstLineEdit->setText("5");
    dialog.form()->lastLineEdit->setText("5");
    dialog.form()->numberLineEdit->setText("3");
    dialog.onLineEditFinished();
    EXPECT_EQ(dialog.form()->widget->number(), 0);
    dialog.form()->lastLineEdit->setText("50");
    dialog.onLineEditFinished();
    EXPECT_EQ(dialog.form()->widget->last(), 50);
}

TEST(GelSizePicture, DrawsTheAreaInsideTheLargestField)
{
    GelSizeWidget picture;
    picture.resize(121, 101);
    EXPECT_TRUE(picture.outerRect().isNull());
    picture.largestWidth = 26.0f;
    picture.largestHeight = 21.0f;
    EXPECT_EQ(picture.outerRect(), QRect(0, 2, 120, 96));
    EXPECT_EQ(picture.innerRect().width(), 0);

    picture.setGelSize(13.0f, ImagingKQStepWidget::kFieldAspect);
    QSignalSpy finished(picture.timeLine(), &QTimeLine::finished);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(picture.innerRect().width(), 60);
    EXPECT_EQ(picture.timeLine()->currentFrame(), 1300);

    // The same width again: start and end frame are equal, the picture stays.
    picture.setGelSize(13.0f, ImagingKQStepWidget::kFieldAspect);
    EXPECT_EQ(picture.timeLine()->startFrame(), picture.timeLine()->endFrame());
    // Wider than the largest field (the KQT+ takes 35 cm): drawn larger, cut off by the widget.
    picture.setGelSize(35.0f, ImagingKQStepWidget::kFieldAspect);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_GT(picture.innerRect().width(), picture.outerRect().width());
}

} // namespace

namespace {

TEST(HoodImagingPage, ShownWithItsDialogs)
{
    HoodPage hood(3, new OmbrionApplication(23, 0, 0));
    ImagingKQStepWidget& page = hood.page();
    page.resize(520, 520);
    page.show();
    const QImage picture = page.grab().toImage();
    EXPECT_FALSE(picture.isNull());
    EXPECT_TRUE(hood.ui().gelWidget->isVisible());
    EXPECT_TRUE(hood.exposure().samPushButton->isVisible());

    ProtocolSettings protocol(3);
    protocol.setFirstImageTime(10);
    protocol.setLastImageTime(60);
    protocol.setSamImageCount(6);
    SamModeSetupDialog setup(&protocol);
    setup.show();
    EXPECT_EQ(setup.windowTitle(), QStringLiteral("Signal Accumulation Setup"));
    EXPECT_TRUE(setup.form()->widget->isVisible());
    EXPECT_EQ(setup.form()->numberLineEdit->text(), QStringLiteral("6"));
    EXPECT_FALSE(setup.grab().isNull());
}

} // namespace
