/*
 * Drives the pages of a protocol through their controls and checks the settings record behind
 * them, and also the other way round: what pages and summary show for a given record. A page works
 * on the record passed to its constructor and may already correct it there, so tests prepare the
 * record first, build the page, and then act. Controls are looked up by object name. Typed times
 * get separate tests for range, for an emptied field and for a comma locale. The last test covers
 * the progress bar of the imaging control, with a clock moved by hand in place of real waiting.
 */
#include "protocols/DoubleValidator.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/ActivationStepWidget.h"
#include "protocols/ui/DisplayGroupWidget.h"
#include "protocols/ui/ExposureGroupWidget.h"
#include "protocols/ui/FeatureStepWidget.h"
#include "protocols/ui/ImagingControlWidget.h"
#include "protocols/ui/ImagingNMStepWidget.h"
#include "protocols/ui/ProtocolSummaryWidget.h"
#include "protocols/ui/ReportStepWidget.h"
#include "protocols/ui/StandardsStepWidget.h"

#include "ScopedDeviceClock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

using PageFactory = std::function<ProtocolStepWidget*(ProtocolSettings*)>;

// These factories give the pages one common signature, so that a table row can name the page it
// needs. The weight page takes one more argument in front, which is null throughout these tests.
ProtocolStepWidget* activationPage(ProtocolSettings* s) { return new ActivationStepWidget(s, 1); }
ProtocolStepWidget* imagingPage(ProtocolSettings* s) { return new ImagingNMStepWidget(s, 2); }
ProtocolStepWidget* detectionPage(ProtocolSettings* s) { return new FeatureStepWidget(s, 3); }
ProtocolStepWidget* weightPage(ProtocolSettings* s) { return new StandardsStepWidget(nullptr, s, 4); }
ProtocolStepWidget* outputPage(ProtocolSettings* s) { return new ReportStepWidget(s, 5); }

// Searches the page's whole tree of children for an object of this type and name. T may be a base
// class, which is how click() reaches radio buttons and check boxes alike through QAbstractButton.
// A name that is not found is reported and gives null.
template <typename T>
T* control(QWidget* page, const char* name)
{
    T* found = page->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Qt ignores click() on a disabled button, so a row using this also depends on the button being
// enabled.
void click(QWidget* page, const char* name) { control<QAbstractButton>(page, name)->click(); }

// Setting the text from code does not raise editingFinished, so the signal is emitted by hand to
// stand for the user leaving the field. No key events are involved, so this works on a disabled
// field too; tests that depend on typing or on focus use QTest instead.
void type(QWidget* page, const char* name, const QString& text)
{
    auto* edit = control<QLineEdit>(page, name);
    edit->setText(text);
    emit edit->editingFinished();
}

// Each control writes its field into the record the moment it changes.
TEST(StepPages, EveryControlWritesTheRecordAtOnce)
{
    // A row runs in the order before, page, act, holds: the record is prepared, the page is built
    // on it, one control is moved, and the record is examined.
    struct Case {
        const char* what;
        PageFactory page;
        std::function<void(ProtocolSettings&)> before;
        std::function<void(QWidget*)> act;
        std::function<bool(const ProtocolSettings&)> holds;
    };
    const auto none = [](ProtocolSettings&) {};
    // Where the wanted value might already be in a new record, the row first sets another one.
    // Long activation, for example, starts from mode 0, so that the click on the long button
    // really moves the record to 1.
    const Case cases[] = {
        {"short activation", activationPage, none, [](QWidget* p) { click(p, "shortRadioButton"); },
         [](const ProtocolSettings& s) { return s.activationMode() == 0; }},
        {"long activation", activationPage, [](ProtocolSettings& s) { s.setActivationMode(0); },
         [](QWidget* p) { click(p, "longRadioButton"); }, [](const ProtocolSettings& s) { return s.activationMode() == 1; }},
        {"manual exposure", imagingPage, none, [](QWidget* p) { click(p, "timedButton"); },
         [](const ProtocolSettings& s) { return s.exposureMode() == 1; }},
        {"automatic exposure", imagingPage, [](ProtocolSettings& s) { s.setExposureMode(1); },
         [](QWidget* p) { click(p, "autoButton"); }, [](const ProtocolSettings& s) { return s.exposureMode() == 0; }},
        {"faint bands", imagingPage, none, [](QWidget* p) { control<QComboBox>(p, "exposureComboBox")->setCurrentIndex(1); },
         [](const ProtocolSettings& s) { return s.autoExposureMode() == 1; }},
        {"exposure time", imagingPage, none, [](QWidget* p) { type(p, "timeLineEdit", "2.250"); },
         [](const ProtocolSettings& s) { return qFuzzyCompare(s.exposureTime(), 2.25); }},
        {"saturation off", imagingPage, [](ProtocolSettings& s) { s.setShowSaturatedPixels(true); },
         [](QWidget* p) { click(p, "satCheckBox"); }, [](const ProtocolSettings& s) { return !s.showSaturatedPixels(); }},
        {"colour", imagingPage, none, [](QWidget* p) { control<QComboBox>(p, "colorComboBox")->setCurrentIndex(2); },
         [](const ProtocolSettings& s) { return !s.colorString().isEmpty(); }},
        {"custom sensitivity", detectionPage, none, [](QWidget* p) { click(p, "customRadioButton"); },
         [](const ProtocolSettings& s) { return s.bandDetectionMode() == 2; }},
        {"regression method", weightPage, none, [](QWidget* p) { control<QComboBox>(p, "fitComboBox")->setCurrentIndex(3); },
         [](const ProtocolSettings& s) { return s.interpolationMethod() == 3; }},
        {"standard lanes", weightPage, none, [](QWidget* p) { type(p, "lanesLineEdit", "3 1 3"); },
         [](const ProtocolSettings& s) { return !s.standardLanes().isEmpty(); }},
        {"display report", outputPage, none, [](QWidget* p) { click(p, "displayOnlyRadioButton"); },
         [](const ProtocolSettings& s) { return !s.autoPrint() && !s.autoImagePrint(); }},
        {"print report", outputPage, none, [](QWidget* p) { click(p, "autoPrintRadioButton"); },
         [](const ProtocolSettings& s) { return s.autoPrint() && !s.autoImagePrint(); }},
        {"print image", outputPage, [](ProtocolSettings& s) { s.setAutoImagePrint(false); s.setAutoPrint(true); },
         [](QWidget* p) { click(p, "autoImagePrintRadioButton"); },
         [](const ProtocolSettings& s) { return !s.autoPrint() && s.autoImagePrint(); }},
        {"report title", outputPage, [](ProtocolSettings& s) { s.setAutoImagePrint(false); },
         [](QWidget* p) { type(p, "editReportTitle", "Gel 7"); },
         [](const ProtocolSettings& s) { return s.reportTitle() == "Gel 7"; }},
    };
    for (const Case& c : cases) {
        ProtocolSettings settings(1);
        c.before(settings);
        // Declared after the record it points to, so the page is destroyed first.
        std::unique_ptr<ProtocolStepWidget> page(c.page(&settings));
        // The snapshot is taken after the page is built, because a constructor may correct the
        // record by itself. Such a correction must not pass for the effect of the control.
        const ProtocolSettings built(settings);
        c.act(page.get());
        EXPECT_TRUE(c.holds(settings)) << c.what;
        // Catches a row whose condition was already true before the control moved, which the check
        // above would let through.
        EXPECT_FALSE(settings.equals(built)) << c.what << ": the record did not change";
    }
}

// A new record asks for the image print, and in that state the report title cannot be edited.
// Choosing to display the report enables the title field.
TEST(StepPages, OutputPageKeepsOneOutputChoice)
{
    ProtocolSettings fresh(1);
    ReportStepWidget page(&fresh, 5);
    EXPECT_TRUE(control<QRadioButton>(&page, "autoImagePrintRadioButton")->isChecked());
    EXPECT_FALSE(control<QLineEdit>(&page, "editReportTitle")->isEnabled());
    click(&page, "displayOnlyRadioButton");
    EXPECT_TRUE(control<QLineEdit>(&page, "editReportTitle")->isEnabled());

    // A record that asks for both prints is read as printing the report.
    ProtocolSettings both(1);
    both.setAutoPrint(true);
    both.setAutoImagePrint(true);
    ReportStepWidget bothPage(&both, 5);
    // The conflict is settled in the record itself while the page is being built: the report print
    // stays and the image print is cleared, without a click.
    EXPECT_TRUE(both.autoPrint());
    EXPECT_FALSE(both.autoImagePrint());
    EXPECT_TRUE(control<QRadioButton>(&bothPage, "autoPrintRadioButton")->isChecked());
}

TEST(StepPages, PagesShowWhatTheRunWillUse)
{
    // A regression method the program does not know is shown as the first
    // one; the record keeps it until the user picks a method.
    for (int method : {-1, 4, 99}) {
        ProtocolSettings settings(1);
        settings.setInterpolationMethod(method);
        StandardsStepWidget page(nullptr, &settings, 4);
        QComboBox* combo = control<QComboBox>(&page, "fitComboBox");
        EXPECT_EQ(combo->currentIndex(), 0) << method;
        EXPECT_EQ(settings.interpolationMethod(), method);
        // Index 2 differs from the index 0 on display, so the combo box has a change to announce
        // and the page writes the record.
        combo->setCurrentIndex(2);
        EXPECT_EQ(settings.interpolationMethod(), 2) << method;
    }

    // The Nimbra imager has no third intensity choice: a record without one
    // starts from intense bands. A mode it does not know checks no button.
    ProtocolSettings settings(1);
    settings.setAutoExposureMode(2);
    settings.setExposureMode(2);
    ImagingNMStepWidget page(&settings, 2);
    // The two unknown values are treated differently. The intensity is corrected in the record
    // from 2 to 0 as the page is built, while the exposure mode stays 2 and merely leaves both
    // buttons unchecked.
    EXPECT_EQ(settings.autoExposureMode(), 0);
    EXPECT_EQ(control<QComboBox>(&page, "exposureComboBox")->currentText(), "Intense Bands");
    EXPECT_FALSE(control<QRadioButton>(&page, "autoButton")->isChecked());
    EXPECT_FALSE(control<QRadioButton>(&page, "timedButton")->isChecked());
    EXPECT_EQ(settings.exposureMode(), 2);
}

// Calls the validator's fixup directly, without typing. Times are pulled to the nearer end of
// 0.001 to 10 seconds and written with three decimals, so 10.5 becomes 10.000 and 0 becomes 0.001.
TEST(StepPages, NimbraTimeFieldKeepsTimesInRange)
{
    ProtocolSettings settings(1);
    ImagingNMStepWidget page(&settings, 2);
    auto* field = control<QLineEdit>(&page, "timeLineEdit");
    EXPECT_EQ(field->toolTip(), "Valid range: 0.001 sec - 10 sec");
    const auto* validator = qobject_cast<const QValidator*>(field->validator());
    ASSERT_NE(validator, nullptr);
    const struct {
        QString typed;
        QString corrected;
    } cases[] = {{"10.5", "10.000"},
                 {"12", "10.000"},
                 {"0", "0.001"},
                 // No number: the time the record keeps comes back.
                 {"abc", QLocale().toString(settings.exposureTime(), 'f', 3)}};
    for (const auto& c : cases) {
        // A copy, because fixup changes the text in place and the typed text is still needed for
        // the message.
        QString text = c.typed;
        validator->fixup(text);
        EXPECT_EQ(text, c.corrected) << c.typed.toStdString();
    }
}

// A record can hold a time this page cannot take: one made for an imager with
// longer exposures, or 0 s saved by an older version. A field emptied and
// left gives way to the nearest time it can take, and the record keeps what
// the field then shows, never an empty field over a time it does not show.
TEST(StepPages, EmptiedTimeFieldShowsWhatTheRecordKeepsWhenTheKeptTimeIsOutOfRange)
{
    const struct {
        double kept;
        double shown;
    } cases[] = {{20.0, 10.0}, {0.0, 0.001}};
    // Formats the expected text without thousands separators, in the default locale.
    QLocale plain;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        ProtocolSettings settings(1);
        settings.setExposureMode(1);
        settings.setExposureTime(c.kept);
        ImagingNMStepWidget page(&settings, 2);
        page.show();
        // Keyboard focus needs an active window, and the test depends on the field first having
        // the focus and then losing it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        auto* field = control<QLineEdit>(&page, "timeLineEdit");
        field->setEnabled(true);
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        // Select all, delete and Tab are sent as real key events, since leaving the emptied field
        // is what triggers the correction. With 20 s in the record the empty field then shows
        // 10.000 and the record holds 10; with 0 s both go to 0.001.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_EQ(field->text(), plain.toString(c.shown, 'f', 3));
        EXPECT_DOUBLE_EQ(settings.exposureTime(), c.shown);
    }
}

// On a comma desktop an exposure typed in either notation is the one meant:
// "0.005" is five milliseconds, never five seconds.
TEST(StepPages, CommaDesktopExposureTimesAreReadAsMeant)
{
    // A default QLocale is a copy of the current default. That default is shared by the whole
    // process, so it is put back at the end for the tests that follow.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const char* typed : {"0,005", "0.005"}) {
        SCOPED_TRACE(typed);
        ProtocolSettings settings(1);
        ImagingNMStepWidget page(&settings, 2);
        auto* field = control<QLineEdit>(&page, "timeLineEdit");
        // A disabled widget gets no key events, so the field is enabled first. The initial time is
        // then cleared, as the keys would otherwise add to it.
        field->setEnabled(true);
        field->clear();
        // The keys pass through the validator one at a time, so the unfinished texts on the way,
        // such as "0" and "0.0", have to be let through as well. Return then finishes the edit.
        QTest::keyClicks(field, QString::fromLatin1(typed));
        QTest::keyClick(field, Qt::Key_Return);
        // In German the point separates thousands, so a plain reading of "0.005" could drop it and
        // give 5. Both notations must end up as 0.005.
        EXPECT_DOUBLE_EQ(settings.exposureTime(), 0.005);
    }
    QLocale::setDefault(previous);
}

TEST(StepPages, PreviousExposureShowsOnlyForAutomaticExposure)
{
    // The label needs both automatic exposure, mode 0, and a known earlier time. A previous
    // exposure of -1 counts as none.
    const struct {
        int mode;
        float previous;
        bool shown;
    } cases[] = {{0, 1.5f, true}, {0, -1.0f, false}, {1, 1.5f, false}};
    for (const auto& c : cases) {
        ProtocolSettings settings(1);
        settings.setExposureMode(c.mode);
        ImagingNMStepWidget page(&settings, 2);
        // Set after the page was built, so the label depends on the explicit refresh that follows.
        settings.setPreviousExposure(c.previous);
        page.refreshFromSettings();
        auto* label = control<QLabel>(&page, "previousExpLabel");
        // The page itself is not shown here, so isVisible() would be false for any child.
        // isHidden() tells whether the label was hidden on its own account.
        EXPECT_EQ(!label->isHidden(), c.shown) << c.mode << " " << c.previous;
        if (c.shown)
            EXPECT_EQ(label->text(), "(Previous exposure: 1.500 sec)");
    }
}

TEST(StepPages, SummaryLines)
{
    // Calls the page's static summary function, which needs no widget. It also fills a flag
    // through its third parameter, but only the text is compared here.
    const auto activation = [](const ProtocolSettings& s) {
        QString text;
        bool off = false;
        ActivationStepWidget::summaryText(s, text, off);
        return text;
    };
    const struct {
        bool enabled;
        int mode;
        QString text;
    } activationCases[] = {
        {false, 1, "Disabled"},
        {true, 0, "Quickest result with good sensitivity (2.5 min)"},
        {true, 1, "Quantitative data and best sensitivity (5 min)"},
        // Only mode 1 is the long choice's own value; another long mode from
        // a file reads as the short text.
        {true, 2, "Quickest result with good sensitivity (2.5 min)"},
    };
    for (const auto& c : activationCases) {
        ProtocolSettings settings(1);
        settings.setEnableActivation(c.enabled);
        settings.setActivationMode(c.mode);
        EXPECT_EQ(activation(settings), c.text) << c.mode;
    }

    ProtocolSettings settings(1);
    settings.setEnableDetection(true);
    settings.setEnableMwAnalysis(true);
    settings.setStandardName("Ladder 10-250");
    settings.setStandardLanes("First, 4, Last");
    settings.setInterpolationMethod(2);
    settings.setEnableReport(true);
    // With both prints off, the output line reads as display only.
    settings.setAutoImagePrint(false);
    settings.setAutoPrint(false);
    settings.setReportTitle("Run 3");
    settings.setExposureMode(1);
    settings.setExposureTime(0.25);
    settings.setShowSaturatedPixels(false);
    settings.setColorString("Gray");
    ProtocolSummaryWidget summary(&settings);
    summary.refreshSummary();
    // The weight text ends with a line break, while the output and imaging texts do not; the
    // comparison is exact.
    EXPECT_EQ(summary.molecularWeightLabel()->text(),
              "Standard = Ladder 10-250\nStandard lanes = First, 4, Last\nRegression method = Logistic\n");
    EXPECT_EQ(summary.outputLabel()->text(), "Output Action = Display report only\nReport title = Run 3");
    EXPECT_EQ(summary.imagingLabel()->text(),
              "Exposure = 0.250 sec\nHighlight saturated pixels = OFF\nColor = Gray");
    EXPECT_FALSE(summary.detectionLabel()->font().italic());

    // A switched-off step reads "Disabled" in italics, and upright again once on.
    settings.setEnableReport(false);
    summary.refreshSummary();
    EXPECT_EQ(summary.outputLabel()->text(), "Disabled");
    EXPECT_TRUE(summary.outputLabel()->font().italic());
    settings.setEnableReport(true);
    summary.refreshSummary();
    EXPECT_FALSE(summary.outputLabel()->font().italic());
}

// Imager type 1 has an activation step, so its summary counts five steps and output is number 5.
// Types 2 and 4 have no activation label, imaging moves up to number 1, and output becomes number
// 4.
TEST(StepPages, SummaryNumbersFollowTheImagerSteps)
{
    const struct {
        int imagerType;
        bool activation;
        QString firstLine;
    } cases[] = {{1, true, "1. Activation:"}, {2, false, "1. Imaging:"}, {4, false, "1. Imaging:"}};
    for (const auto& c : cases) {
        ProtocolSettings settings(c.imagerType);
        ProtocolSummaryWidget summary(&settings);
        EXPECT_EQ(summary.activationLabel() != nullptr, c.activation) << c.imagerType;
        QStringList titles;
        // Titles are recognised by a point followed by a space. A time such as "0.250 sec" has no
        // space after its point and is not picked up.
        for (QLabel* label : summary.findChildren<QLabel*>())
            if (label->text().contains(". "))
                titles << label->text();
        ASSERT_FALSE(titles.isEmpty());
        EXPECT_EQ(titles.first(), c.firstLine);
        EXPECT_TRUE(titles.last().startsWith(QString::number(c.activation ? 5 : 4) + ". Output")) << c.imagerType;
    }
}

TEST(ImagingControl, BarFollowsTheAnnouncedDuration)
{
    // Time moves only when the test advances this clock, so the values of the bar are exact and
    // nothing has to wait.
    ScopedDeviceClock clock;
    ImagingControlWidget widget(nullptr);
    QProgressBar* bar = widget.progressBar();

    widget.showProgress(10.0f, "Exposing...(10.000 sec)");
    // The bar counts in milliseconds: 10 s gives a maximum of 10000, and 4 s later it stands at
    // 4000.
    EXPECT_EQ(bar->maximum(), 10000);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(widget.messageLabel()->text(), "Exposing...(10.000 sec)");
    clock.advance(std::chrono::seconds(4));
    widget.updateBar();
    EXPECT_EQ(bar->value(), 4000);
    clock.advance(std::chrono::seconds(20));
    // By now 24 s have passed on a countdown of 10 s, and the bar stops at its maximum.
    widget.updateBar();
    EXPECT_EQ(bar->value(), 10000);

    // A second countdown replaces the first and starts from empty.
    widget.showProgress(0.5f, "Dark Imaging...");
    EXPECT_EQ(bar->maximum(), 500);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(widget.isCounting());

    // Exactly -1 hides the bar. Zero and other negative values, such as -0.5 and -7, leave it
    // visible and full. None of them leaves a countdown running.
    const struct {
        float value;
        bool visible;
        bool full;
    } cases[] = {{-1.0f, false, false}, {0.0f, true, true}, {-0.5f, true, true}, {-7.0f, true, true}};
    for (const auto& c : cases) {
        ImagingControlWidget fresh(nullptr);
        // A real countdown comes first, so that the second call has something to end.
        fresh.showProgress(2.0f, "Exposing...");
        fresh.showProgress(c.value, "Exposing...");
        EXPECT_EQ(!fresh.progressBar()->isHidden(), c.visible) << c.value;
        EXPECT_FALSE(fresh.isCounting()) << c.value;
        if (c.full)
            EXPECT_EQ(fresh.progressBar()->value(), fresh.progressBar()->maximum()) << c.value;
    }
}

} // namespace
