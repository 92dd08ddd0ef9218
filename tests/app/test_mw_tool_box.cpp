// The "MW Analysis Tools" page driven as a user drives it, on a gel whose
// lanes all carry one protein ladder at rows that follow its sizes: choosing
// the standard in Manage Standards, the standard lanes as typed text and each
// regression method, with the molecular weights checked against the analysis
// library and the ladder's known sizes.
#include "ToolBoxFixture.h"

#include "document/DisplaySettings.h"
#include "controllers/LaneAndBandController.h"
#include "document/StandardsManager.h"
#include "model/Band.h"
#include "model/Lane.h"
#include "model/LaneFrame.h"
#include "profiles/LaneBandCalculations.h"
#include "protocols/ProtocolSettings.h"
#include "toolboxes/ManageStandardsDialog.h"
#include "toolboxes/StandardToolBoxWidget.h"
#include "toolboxes/ToolBoxTitleWidget.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace ToolBoxTest;
using OstrelNative::LaneFrame;
using OstrelNative::Standard;

namespace {

const char kLadder[] = "Varnel Large Altira";

// The ladder's sizes and the rows of their bands: log-linear from 200 kDa at
// row 100 to 45 kDa at row 450, as a gel runs them.
const std::vector<float>& ladderSizes()
{
    static const std::vector<float> sizes{200.0f, 116.25f, 97.4f, 66.2f, 45.0f};
    return sizes;
}

std::vector<float> ladderRows()
{
    const double top = std::log10(200.0), span = std::log10(200.0) - std::log10(45.0);
    std::vector<float> rows;
    for (float size : ladderSizes())
        rows.push_back(float(100.0 + 350.0 * (top - std::log10(double(size))) / span));
    return rows;
}

QString writeLadderGel(const QString& folder, const QString& name)
{
    LumistoTest::SyntheticGelOptions options;
    options.laneCount = 6;
    options.seed = 5;
    options.bandRows = ladderRows();
    return writeGelScan(folder, name, options, 160.0f, 120.0f);
}

struct MwFixture : Fixture
{
    DocumentWindow* gel = nullptr;

    MwFixture()
    {
        window->processCommandLineParameters(writeLadderGel(dir.path(), QStringLiteral("Ladder")));
        QApplication::processEvents();
        gel = window->activeDocumentWindow();
    }

    ScanDataItem* document() const { return gel->document(); }
    StandardToolBoxWidget* mw() const { return static_cast<StandardToolBoxWidget*>(dock()->toolBox(2)); }
    // The page's controls, by their object names.
    struct Controls
    {
        QLineEdit* stdLineEdit;
        QPushButton* changeButton;
        QLineEdit* lanesLineEdit;
        QComboBox* fitComboBox;
    };
    Controls* ui() const
    {
        static Controls controls;
        controls = {mw()->findChild<QLineEdit*>("stdLineEdit"), mw()->findChild<QPushButton*>("changeButton"),
                    mw()->findChild<QLineEdit*>("lanesLineEdit"), mw()->findChild<QComboBox*>("fitComboBox")};
        return &controls;
    }
    const LaneFrame& frame() const { return *document()->laneAndBandManager()->laneFrame(0); }
    int undoCount() const { return document()->undoStack()->count(); }

    void detectLanesAndBands()
    {
        QString error;
        LaneAndBandController* controller = document()->laneAndBandController();
        const int32_t id = controller->detectLanes(error, nullptr);
        ASSERT_GE(id, 0) << error.toStdString();
        controller->detectBands(ProtocolSettings(), id, -1, nullptr);
        QApplication::processEvents();
    }

    void chooseMwTools()
    {
        QTest::mouseClick(dock()->selector()->toolButton(2), Qt::LeftButton);
        QApplication::processEvents();
    }

    // "Change..." with the standard picked in Manage Standards.
    void changeStandard(const QString& name)
    {
        dialogs.work([name](QDialog& d) {
            auto& manage = dynamic_cast<ManageStandardsDialog&>(d);
            manage.selectStandard(name);
            manage.findChild<QPushButton*>("okButton")->click();
            return manage.result();
        });
        QTest::mouseClick(ui()->changeButton, Qt::LeftButton);
        QApplication::processEvents();
    }

    void typeLanes(const QString& text)
    {
        ui()->lanesLineEdit->setFocus();
        ui()->lanesLineEdit->selectAll();
        QTest::keyClicks(ui()->lanesLineEdit, text);
        QTest::keyClick(ui()->lanesLineEdit, Qt::Key_Return);
        QApplication::processEvents();
    }

    QList<int> standardLanes() const
    {
        QList<int> lanes;
        for (std::size_t i = 0; i < frame().lanes().size(); ++i) {
            if (frame().lanes()[i]->isStandardLane())
                lanes << int(i + 1);
        }
        return lanes;
    }
};

// The dock as it shows once the page has faded in.
void keepScreenshot(ToolBoxDock* dock, const QString& name)
{
    if (!qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        return;
    if (QWidget* fader = dock->fader())
        fader->close();
    QApplication::processEvents();
    dock->grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(name));
}

} // namespace

TEST(MwToolBox, MolecularWeightsOfALadderGelForEveryMethod)
{
    MwFixture f;
    ASSERT_NE(f.gel, nullptr);
    f.detectLanesAndBands();
    ASSERT_EQ(f.frame().lanes().size(), 6u);
    for (const auto& lane : f.frame().lanes())
        ASSERT_EQ(lane->bands().size(), ladderSizes().size());

    EXPECT_TRUE(f.dock()->selector()->toolButton(2)->isEnabled());
    f.chooseMwTools();
    ASSERT_EQ(f.dock()->currentPage(), 3);
    EXPECT_EQ(f.dock()->titleBar()->title(), "MW Analysis Tools");
    EXPECT_TRUE(f.mw()->isEnabled());
    EXPECT_EQ(Fixture::toolMode(f.gel), 11);
    // A frame without a standard is given the first built-in one.
    EXPECT_EQ(f.ui()->stdLineEdit->text(), "Varnel Tessaro");
    EXPECT_EQ(f.ui()->fitComboBox->currentText(), "Linear (semi-log)");
    EXPECT_TRUE(f.document()->displaySettings().showMWLegend);

    // Without a standard lane, standard and method stay in the view's frame.
    const int before = f.undoCount();
    f.changeStandard(QString::fromLatin1(kLadder));
    EXPECT_EQ(f.ui()->stdLineEdit->text(), kLadder);
    EXPECT_EQ(f.ui()->stdLineEdit->toolTip(), kLadder);
    EXPECT_EQ(QString::fromStdWString(Fixture::frameItem(f.gel)->laneFrame().standard().name()), kLadder);
    f.ui()->fitComboBox->setCurrentIndex(1);
    EXPECT_EQ(f.undoCount(), before);
    EXPECT_EQ(Fixture::frameItem(f.gel)->laneFrame().regressionMethod(), 1);
    f.ui()->fitComboBox->setCurrentIndex(0);
    keepScreenshot(f.dock(), QStringLiteral("mw-tool-box.png"));

    // The first lane holds the ladder: one "Modify Standards" step.
    f.typeLanes(QStringLiteral("first"));
    ASSERT_EQ(f.undoCount(), before + 1);
    EXPECT_EQ(f.document()->undoStack()->text(f.undoCount() - 1), "Modify Standards");
    EXPECT_EQ(f.standardLanes(), QList<int>{1});
    EXPECT_EQ(QString::fromStdWString(f.frame().standard().name()), kLadder);
    ASSERT_EQ(f.frame().standardPoints().size(), ladderSizes().size());
    EXPECT_EQ(Fixture::toolMode(f.gel), 11);
    ProtocolSettings* protocol = f.document()->protocolSettings();
    EXPECT_TRUE(protocol->enableMwAnalysis());
    EXPECT_EQ(protocol->standardName(), kLadder);
    EXPECT_EQ(protocol->standardLanes(), "first");
    keepScreenshot(f.dock(), QStringLiteral("mw-tool-box-standard-lane.png"));
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        f.window->grab().save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath("mw-main-window.png"));

    for (int method = 0; method < 4; ++method) {
        SCOPED_TRACE(method);
        f.dialogs.clear();
        f.ui()->fitComboBox->setCurrentIndex(method);
        QApplication::processEvents();
        // Five ladder bands are enough for every method.
        EXPECT_TRUE(f.dialogs.messages().isEmpty());
        EXPECT_EQ(f.frame().regressionMethod(), method);
        EXPECT_EQ(protocol->interpolationMethod(), method);

        // The analysis library, given the same frame, finds the same weights.
        LaneFrame expected(f.frame());
        for (const auto& lane : expected.lanes())
            for (const auto& band : lane->bands())
                if (!band->isStandardBand())
                    band->setMwValue(-1.0);
        OstrelNative::LaneBandCalculations().computeMolecularWeights(expected);
        for (std::size_t l = 0; l < expected.lanes().size(); ++l) {
            const auto& lane = f.frame().lanes()[l];
            for (std::size_t b = 0; b < lane->bands().size(); ++b) {
                const double mw = lane->bands()[b]->mwValue();
                EXPECT_DOUBLE_EQ(mw, expected.lanes()[l]->bands()[b]->mwValue()) << l << " " << b;
                // Every lane runs the ladder: its bands have the ladder's sizes.
                // The logistic curve is no straight line in the semi-log plane.
                const double tolerance = method == 2 ? 0.1 : 0.03;
                EXPECT_NEAR(mw, ladderSizes()[b], tolerance * ladderSizes()[b]) << l << " " << b;
            }
        }
    }
    // Undo takes the last method back.
    const int count = f.undoCount();
    f.document()->undoStack()->undo();
    QApplication::processEvents();
    EXPECT_EQ(f.frame().regressionMethod(), 2);
    EXPECT_EQ(f.ui()->fitComboBox->currentIndex(), 2);
    EXPECT_EQ(f.undoCount(), count);

    // Back to the selector: mode 0, enabled.
    f.dock()->onBackButtonClicked();
    EXPECT_EQ(Fixture::toolMode(f.gel), 0);
    EXPECT_TRUE(f.mw()->isEnabled());
}

TEST(MwToolBox, StandardLanesTextIsNormalisedAndApplied)
{
    MwFixture f;
    f.detectLanesAndBands();
    f.chooseMwTools();
    f.changeStandard(QString::fromLatin1(kLadder));

    // Six lanes.
    const struct
    {
        const char* typed;
        const char* shown;
        QList<int> lanes;
    } cases[] = {
        {"last, 2,2 first", "first, 2, last", {1, 2, 6}},
        {"3 1,first 5 x 40", "first, 3, 5", {1, 3, 5}},
        {"LAST", "last", {6}},
        {"4   2", "2, 4", {2, 4}},
        {"1, 6", "first, last", {1, 6}},
        {"0 7 -1 abc", "", {}},
        {"Last,first", "first, last", {1, 6}},
    };
    for (const auto& c : cases) {
        const int before = f.undoCount();
        const bool changes = f.standardLanes() != c.lanes;
        f.typeLanes(QString::fromLatin1(c.typed));
        EXPECT_EQ(f.ui()->lanesLineEdit->text(), c.shown) << c.typed;
        EXPECT_EQ(f.standardLanes(), c.lanes) << c.typed;
        // One step for a change, none when the lanes stay.
        EXPECT_EQ(f.undoCount(), before + (changes ? 1 : 0)) << c.typed;
    }

    // Tab applies the list; the key is taken, so the focus stays in the field.
    f.ui()->lanesLineEdit->setFocus();
    f.ui()->lanesLineEdit->setText(QStringLiteral("2"));
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    EXPECT_TRUE(QApplication::sendEvent(f.ui()->lanesLineEdit, &tab));
    QApplication::processEvents();
    EXPECT_EQ(f.standardLanes(), QList<int>{2});
    EXPECT_EQ(f.ui()->lanesLineEdit->text(), "2");
    EXPECT_EQ(f.window->focusWidget(), f.ui()->lanesLineEdit);

    // A standard of three values: Logistic warns (5 needed, 3 there) and is applied.
    Standard three(L"Three bands", Standard::ProteinStandard, Standard::UnitsKDa);
    for (float v : {200.0f, 116.25f, 97.4f})
        three.addValue(OstrelNative::StandardValue{L"", v, false});
    f.window->standardsManager()->saveStandard(three);
    f.changeStandard(QStringLiteral("Three bands"));
    ASSERT_EQ(f.frame().standardPoints().size(), 3u);
    f.dialogs.clear();
    f.ui()->fitComboBox->setCurrentIndex(2);
    QApplication::processEvents();
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.messages().first().title, "Regression Error");
    EXPECT_EQ(f.dialogs.lastText(),
              "The selected regression method requires at least 5 standard values. The currently selected standard "
              "lanes have only 3 standard values. Please select a different regression method.");
    EXPECT_EQ(f.frame().regressionMethod(), 2);
}

TEST(MwToolBox, CustomStandardOfADocument)
{
    MwFixture f;
    f.detectLanesAndBands();
    // The document was analysed on another computer with a standard unknown here.
    Standard custom(L"Their ladder", Standard::ProteinStandard, Standard::UnitsKDa);
    for (float v : ladderSizes())
        custom.addValue(OstrelNative::StandardValue{L"", v, false});
    QString error;
    ASSERT_TRUE(f.document()->laneAndBandController()->analyzeMolecularWeight(f.frame(), QStringLiteral("first"),
                                                                              custom, 0, error));
    f.chooseMwTools();
    EXPECT_EQ(f.ui()->stdLineEdit->text(), "Their ladder");
    EXPECT_EQ(f.ui()->lanesLineEdit->text(), "first");

    // Cancel: no dialog, nothing changes.
    const int runs = f.dialogs.dialogRunCount();
    const int steps = f.undoCount();
    f.dialogs.answer(QMessageBox::Cancel);
    QTest::mouseClick(f.ui()->changeButton, Qt::LeftButton);
    EXPECT_EQ(f.dialogs.messages().last().title, "Add Custom Standard");
    EXPECT_EQ(f.dialogs.lastText(), "The Standard used in the results file is a custom Standard.\n\n"
                                    "Do you want to copy this Standard onto this computer?");
    EXPECT_EQ(f.dialogs.dialogRunCount(), runs);
    EXPECT_EQ(f.undoCount(), steps);
    EXPECT_FALSE(StandardsManager::standardExists(QStringLiteral("Their ladder")));

    // No: the dialog opens without saving; the custom standard stays selectable by name.
    f.dialogs.answer(QMessageBox::No);
    f.dialogs.work([](QDialog& d) {
        auto& manage = dynamic_cast<ManageStandardsDialog&>(d);
        // Not on this computer: the first row is selected.
        EXPECT_EQ(manage.selectedStandardName(), "Varnel Tessaro");
        manage.selectStandard(QStringLiteral("Varnel Tessaro"));
        manage.reject();
        return manage.result();
    });
    QTest::mouseClick(f.ui()->changeButton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(f.dialogs.dialogRunCount(), runs + 1);
    EXPECT_FALSE(StandardsManager::standardExists(QStringLiteral("Their ladder")));
    // Closing the dialog with Escape applies what was selected.
    EXPECT_EQ(f.ui()->stdLineEdit->text(), "Varnel Tessaro");
    EXPECT_EQ(QString::fromStdWString(f.frame().standard().name()), "Varnel Tessaro");
    EXPECT_EQ(f.mw()->customStandard(), custom);
}

TEST(MwToolBox, CustomStandardNameMustBeAFileName)
{
    MwFixture f;
    f.detectLanesAndBands();
    Standard custom(L"../../Escaped", Standard::ProteinStandard, Standard::UnitsKDa);
    for (float v : ladderSizes())
        custom.addValue(OstrelNative::StandardValue{L"", v, false});
    QString error;
    ASSERT_TRUE(f.document()->laneAndBandController()->analyzeMolecularWeight(f.frame(), QStringLiteral("first"),
                                                                              custom, 0, error));
    f.chooseMwTools();
    ASSERT_EQ(f.ui()->stdLineEdit->text(), "../../Escaped");

    // Yes: the name is no file name, so nothing is written and the dialog stays shut.
    const int runs = f.dialogs.dialogRunCount();
    f.dialogs.answer(QMessageBox::Yes);
    QTest::mouseClick(f.ui()->changeButton, Qt::LeftButton);
    EXPECT_EQ(f.dialogs.messages().last().title, "Error");
    EXPECT_TRUE(f.dialogs.lastText().startsWith("Unable to save standard '../../Escaped'.\n"));
    EXPECT_EQ(f.dialogs.dialogRunCount(), runs);
    EXPECT_TRUE(QDir(StandardsManager::standardsDirectory()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(f.home.path("Escaped.std")));
    EXPECT_EQ(f.ui()->stdLineEdit->text(), "../../Escaped");
}
