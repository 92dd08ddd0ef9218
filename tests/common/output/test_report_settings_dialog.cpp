/*
 * Checks the report settings dialog by opening it, finding its widgets by object name, changing
 * them as a user would and closing it with accept or reject. The dialog starts from the stored
 * settings and the protocol's title, so the tests fill the store before they build it. What it
 * leaves behind is read back through a fresh load of the store and from the protocol. Further
 * cases cover a document without analysis, which closes options, and the tidying of a typed lane
 * list.
 */
#include "output/ReportSettingsDlg.h"

#include "document/ScanDataItem.h"
#include "protocols/ProtocolSettings.h"
#include "results/DisplayNotDisplayWidget.h"
#include "settings/FKSettings.h"
#include "settings/ReportSettings.h"

#include "../document/DocumentFixtures.h"
#include "TemporaryHome.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Searches the dialog's children at any depth for a widget of type T with this object name. A miss
// is recorded as a failure that prints the name, but the null pointer is still returned and the
// callers use it at once, so a widget renamed in the dialog must be renamed here too.
template <typename T>
T* child(const QWidget& dialog, const char* name)
{
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Loads through a store object made for this call, so the result is what was saved and not what a
// dialog still holds.
ReportSettings stored()
{
    ReportSettings settings;
    settings.load(FKSettings());
    return settings;
}

} // namespace

TEST(ReportSettingsDialog, OptionsGoThroughTheReportGroupBothWays)
{
    TemporaryHome home;
    ReportSettings before;
    before.showAnnotations = false;
    before.showNotes = false;
    before.showAllLaneTables = false;
    before.laneTables = QStringLiteral("2, 4");
    before.showOneLanePerPage = true;
    before.showLaneAnalysisSettings = false;
    // Hiding columns 3 and 7 must leave seven of the nine band columns shown: 0, 1, 2, 4, 5, 6 and
    // 8.
    before.notShownBandColumns = {3, 7};
    before.notShownVolumeColumns = {0};
    {
        FKSettings store;
        before.save(store);
    }
    ProtocolSettings protocol(2);
    protocol.setReportTitle(QStringLiteral("Old title"));

    ReportSettingsDlg dialog(true, &protocol, nullptr, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Report Settings"));
    if (!qEnvironmentVariableIsEmpty("LUMISTO_SCREENSHOT_DIR")) {
        for (int tab = 0; tab < 3; ++tab) {
            child<QTabWidget>(dialog, "reportSettingsTabWidget")->setCurrentIndex(tab);
            dialog.grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR"))
                                   .filePath(QStringLiteral("report-settings-%1.png").arg(tab)));
        }
        // The checks below need the first tab: a widget on another page is not visible, so the
        // title field would fail its check if the last screenshot's tab stayed open.
        child<QTabWidget>(dialog, "reportSettingsTabWidget")->setCurrentIndex(0);
    }
    EXPECT_EQ(child<QTabWidget>(dialog, "reportSettingsTabWidget")->currentIndex(), 0);
    EXPECT_TRUE(child<QLineEdit>(dialog, "editReportTitle")->isVisible());
    EXPECT_EQ(child<QLineEdit>(dialog, "editReportTitle")->text(), QStringLiteral("Old title"));
    EXPECT_FALSE(child<QCheckBox>(dialog, "annotationsCheckBox")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(dialog, "notesCheckBox")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(dialog, "rangeLanesRadio")->isChecked());
    EXPECT_EQ(child<QLineEdit>(dialog, "rangeLanesEdit")->text(), QStringLiteral("2, 4"));
    EXPECT_TRUE(child<QCheckBox>(dialog, "lanePerPageCheck")->isChecked());
    auto* bands = child<DisplayNotDisplayWidget>(dialog, "molecularWeightDnDWidget");
    EXPECT_EQ(bands->notDisplayedList()->count(), 2);
    EXPECT_EQ(bands->displayedList()->count(), 7);
    // Without a document every option is open, as far as its group allows.
    for (const char* name : {"lanesAndBandsCheckBox", "volumesCheckBox", "notesCheckBox", "analysisSettingsCheck"})
        EXPECT_TRUE(child<QWidget>(dialog, name)->isEnabled()) << name;
    EXPECT_TRUE(child<QLineEdit>(dialog, "rangeLanesEdit")->isEnabled());

    // Unticking the gel image disables its overlays but keeps their states.
    child<QGroupBox>(dialog, "gelImageCheckBox")->setChecked(false);
    // setChecked() does not emit clicked(), so the slot for a user's click is called by its name.
    QMetaObject::invokeMethod(&dialog, "on_gelImageCheckBox_clicked", Q_ARG(bool, false));
    EXPECT_FALSE(child<QCheckBox>(dialog, "lanesAndBandsCheckBox")->isEnabled());
    EXPECT_TRUE(child<QCheckBox>(dialog, "lanesAndBandsCheckBox")->isChecked());
    // Unlike setChecked(), click() also emits clicked(), so whatever the dialog ties to a user's
    // choice runs here.
    child<QRadioButton>(dialog, "allLanesRadio")->click();
    EXPECT_FALSE(child<QLineEdit>(dialog, "rangeLanesEdit")->isEnabled());
    // The angle brackets must come back unchanged: the title is plain text, not markup.
    child<QLineEdit>(dialog, "editReportTitle")->setText(QStringLiteral("New <title>"));
    dialog.accept();

    const ReportSettings after = stored();
    EXPECT_FALSE(after.showGelImage);
    EXPECT_TRUE(after.showLanesBands);
    EXPECT_FALSE(after.showAnnotations);
    EXPECT_TRUE(after.showAllLaneTables);
    // The lane list is kept although "All lanes" is chosen.
    EXPECT_EQ(after.laneTables, QStringLiteral("2, 4"));
    EXPECT_TRUE(after.showOneLanePerPage);
    EXPECT_FALSE(after.showLaneAnalysisSettings);
    EXPECT_EQ(after.shownBandColumns(), QVariantList({0, 1, 2, 4, 5, 6, 8}));
    EXPECT_EQ(after.notShownVolumeColumns.size(), 1);
    EXPECT_EQ(protocol.reportTitle(), QStringLiteral("New <title>"));
}

TEST(ReportSettingsDialog, CancelStoresNothingAndTheTitleRowIsHiddenWithoutTitleEditing)
{
    TemporaryHome home;
    FKSettings().initDefaults();
    ProtocolSettings protocol(2);
    protocol.setReportTitle(QStringLiteral("Kept"));
    ReportSettingsDlg dialog(false, &protocol, nullptr, nullptr);
    dialog.show();
    EXPECT_FALSE(child<QLineEdit>(dialog, "editReportTitle")->isVisible());
    EXPECT_FALSE(child<QLabel>(dialog, "reportTitleLabel")->isVisible());
    // The box is unticked and the change then dropped by reject(), so the stored value must still
    // be true.
    child<QGroupBox>(dialog, "analysisTableCheck")->setChecked(false);
    dialog.reject();
    EXPECT_TRUE(stored().showAnalysisTable);
    EXPECT_EQ(protocol.reportTitle(), QStringLiteral("Kept"));
}

TEST(ReportSettingsDialog, ADocumentWithoutAnalysisDisablesWhatItLacks)
{
    TemporaryHome home;
    FKSettings().initDefaults();
    LumistoTest::SyntheticGelOptions options;
    options.width = 200;
    options.height = 150;
    auto document = LumistoTest::documentOnGel(options);
    // Passing the document is what closes options: the first test passes null and finds the boxes
    // for lanes and bands, volumes, notes and analysis settings enabled.
    ReportSettingsDlg dialog(true, document->protocolSettings(), document.get(), nullptr);
    dialog.show();
    for (const char* name : {"lanesAndBandsCheckBox", "annotationsCheckBox", "volumesCheckBox", "notesCheckBox",
                             "analysisSettingsCheck", "analysisTableCheck", "allLanesRadio", "rangeLanesRadio",
                             "rangeLanesEdit", "laneProfileCheck", "lanePerPageCheck", "molecularWeightDnDWidget",
                             "volumeTableCheckBox", "volumeDnDWidget"})
        EXPECT_FALSE(child<QWidget>(dialog, name)->isEnabled()) << name;
    for (const char* name : {"gelImageCheckBox", "acquisitionInfoCheck", "imageInfoCheck"})
        EXPECT_TRUE(child<QWidget>(dialog, name)->isEnabled()) << name;
}

TEST(ReportSettingsDialog, LaneListIsNormalisedWhenEditingEnds)
{
    TemporaryHome home;
    FKSettings().initDefaults();
    ReportSettingsDlg dialog(false, nullptr, nullptr, nullptr);
    dialog.show();
    child<QRadioButton>(dialog, "rangeLanesRadio")->click();
    auto* edit = child<QLineEdit>(dialog, "rangeLanesEdit");
    EXPECT_TRUE(edit->isEnabled());
    // Commas and blanks both separate, empty parts drop out and the numbers are sorted: "4 2,,3"
    // gives 4, 2 and 3, then "2, 3, 4". An empty text and one without a number fall back to
    // "first".
    const std::pair<const char*, const char*> cases[] = {{"4 2,,3", "2, 3, 4"}, {"", "first"}, {"lanes?", "first"}};
    for (const auto& c : cases) {
        edit->setText(QString::fromLatin1(c.first));
        edit->setFocus();
        // setText() alone does not end an edit. Return makes the line edit emit editingFinished(),
        // and the text is compared after that.
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.second)) << c.first;
    }
}
