// The "Quantity Tools" page on the main window, driven as a user drives it:
// a reference band and quantity standards picked by clicking bands on the
// image, the band quantity dialog and its refusals, the standard list and
// the quantity settings. The quantities the document shows are the analysis
// library's for the same bands.
#include "ToolBoxFixture.h"

#include "controllers/LaneAndBandController.h"
#include "profiles/LaneBandCalculations.h"
#include "protocols/ProtocolSettings.h"
#include "toolboxes/AbsQuantityToolBoxWidget.h"
#include "toolboxes/AbsoluteQuantityDialog.h"
#include "toolboxes/FaderWidget.h"
#include "toolboxes/QuantityImageHandler.h"
#include "toolboxes/QuantityToolBoxWidget.h"
#include "toolboxes/RelQuantityToolBoxWidget.h"
#include "toolboxes/ToolBoxTitleWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeView>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace ToolBoxTest;
using OstrelNative::Band;
using OstrelNative::FloatPoint;
using OstrelNative::LaneFrame;

namespace {

// A control of a form by its object name.
template <class T = QPushButton>
T* control(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

void saveShot(QWidget* widget, const QString& name)
{
    const QImage shot = widget->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    if (qEnvironmentVariableIsSet("LUMISTO_SCREENSHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR")).filePath(name));
}

QuantityToolBoxWidget* quantityTools(const Fixture& f)
{
    return static_cast<QuantityToolBoxWidget*>(f.dock()->toolBox(3));
}

void chooseQuantityTools(Fixture& f)
{
    QTest::mouseClick(f.dock()->selector()->toolButton(3), Qt::LeftButton);
    // The fade is cut short so pictures show the page itself.
    if (FaderWidget* fader = f.dock()->fader())
        fader->close();
    QApplication::processEvents();
}

// A press and release of the left button on an image point.
void clickOnImage(DocumentWindow* window, const FloatPoint& p)
{
    QWidget* viewport = window->zoomView()->viewport();
    const QPoint pos = window->zoomView()->mapFromScene(QPointF(p.x, p.y));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), QPointF(pos), QPointF(viewport->mapToGlobal(pos)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), QPointF(pos), QPointF(viewport->mapToGlobal(pos)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
    QApplication::processEvents();
}

const LaneFrame& frameOf(DocumentWindow* window)
{
    return *window->document()->laneAndBandManager()->laneFrame(0);
}

const Band& bandOf(DocumentWindow* window, int lane, int band)
{
    return *frameOf(window).lanes()[static_cast<std::size_t>(lane)]->bands()[static_cast<std::size_t>(band)];
}

double volumeOf(const Band& band)
{
    return static_cast<double>(band.intensity()) * band.width();
}

// The library's quantities for a copy of the frame with the same standards,
// reference and settings.
LaneFrame libraryQuantities(DocumentWindow* window)
{
    LaneFrame copy(frameOf(window));
    LaneAndBandManager* manager = window->document()->laneAndBandManager();
    std::vector<std::string> texts;
    OstrelNative::LaneBandCalculations().computeQuantities(copy, manager->quantityMethod(),
                                                           manager->quantityThroughOrigin(),
                                                           manager->quantityUnits(), texts, "");
    return copy;
}

template <class Check>
void forEachBand(DocumentWindow* window, Check check)
{
    const LaneFrame expected = libraryQuantities(window);
    const auto& lanes = frameOf(window).lanes();
    for (std::size_t l = 0; l < lanes.size(); ++l) {
        for (std::size_t b = 0; b < lanes[l]->bands().size(); ++b)
            check(*lanes[l]->bands()[b], *expected.lanes()[l]->bands()[b]);
    }
}

} // namespace

TEST(QuantityTools, ReferenceAndStandardBandsGiveTheLibrarysQuantities)
{
    Fixture f;
    DocumentWindow* gel = f.open("Gel A");
    ASSERT_NE(gel, nullptr);
    gel->zoomView()->setZoom(1.0);
    QApplication::processEvents();
    QString error;
    LaneAndBandController* controller = gel->document()->laneAndBandController();
    const int32_t frameId = controller->detectLanes(error, nullptr);
    ASSERT_GE(frameId, 0);
    controller->detectBands(ProtocolSettings(), frameId, -1, nullptr);
    ASSERT_GE(Fixture::bandCount(gel), 30);
    UndoStack* stack = gel->document()->undoStack();
    LaneAndBandManager* manager = gel->document()->laneAndBandManager();

    chooseQuantityTools(f);
    QuantityToolBoxWidget* page = quantityTools(f);
    EXPECT_EQ(f.dock()->titleBar()->title(), "Quantity Tools");
    EXPECT_EQ(page->tabBar()->tabText(0), "Relative");
    EXPECT_EQ(page->tabBar()->tabText(1), "Absolute");
    RelQuantityToolBoxWidget* relative = page->relativeToolBox();
    ASSERT_EQ(page->currentToolBox(), relative);
    EXPECT_TRUE(control(relative, "refButton")->isEnabled());
    EXPECT_NE(gel->zoomView()->handler(QuantityImageHandler::kId), nullptr);
    saveShot(f.dock(), "quantity-relative.png");

    // Without "Select" a click on a band changes nothing.
    const int before = stack->index();
    clickOnImage(gel, bandOf(gel, 1, 2).peakPoint());
    EXPECT_EQ(stack->index(), before);

    // The reference band: set, moved, cleared; one step each.
    QTest::mouseClick(control(relative, "refButton"), Qt::LeftButton);
    EXPECT_EQ(control<QLabel>(relative, "infoLabel")->text(), "Click on band to select/deselect reference band");
    clickOnImage(gel, bandOf(gel, 1, 2).peakPoint());
    ASSERT_EQ(stack->index(), before + 1);
    EXPECT_EQ(stack->undoText(), "Set Reference Band");
    EXPECT_TRUE(bandOf(gel, 1, 2).isReferenceBand());
    const double reference = volumeOf(bandOf(gel, 1, 2));
    ASSERT_GT(reference, 0.0);
    forEachBand(gel, [&](const Band& shown, const Band& library) {
        EXPECT_DOUBLE_EQ(shown.relativeQuantity(), volumeOf(shown) / reference);
        EXPECT_EQ(shown.relativeQuantity(), library.relativeQuantity());
    });
    clickOnImage(gel, bandOf(gel, 3, 1).peakPoint());
    EXPECT_EQ(stack->index(), before + 2);
    EXPECT_FALSE(bandOf(gel, 1, 2).isReferenceBand());
    EXPECT_TRUE(bandOf(gel, 3, 1).isReferenceBand());
    clickOnImage(gel, bandOf(gel, 3, 1).peakPoint());
    EXPECT_EQ(stack->index(), before + 3);
    EXPECT_FALSE(bandOf(gel, 3, 1).isReferenceBand());
    stack->undo();
    EXPECT_TRUE(bandOf(gel, 3, 1).isReferenceBand());

    // The Absolute tab: the Relative one lets go first.
    page->tabBar()->setCurrentIndex(1);
    QApplication::processEvents();
    AbsQuantityToolBoxWidget* absolute = page->absoluteToolBox();
    EXPECT_FALSE(control(relative, "refButton")->isChecked());
    EXPECT_TRUE(control(absolute, "absButton")->isEnabled());
    EXPECT_EQ(absolute->model()->rowCount(), 0);
    EXPECT_FALSE(control<QComboBox>(absolute, "unitsComboBox")->isEnabled());
    EXPECT_FALSE(control<QComboBox>(absolute, "fitComboBox")->isEnabled());
    EXPECT_TRUE(control<QCheckBox>(absolute, "originCheckBox")->isEnabled());
    EXPECT_EQ(control<QComboBox>(absolute, "fitComboBox")->currentText(), "Linear");
    EXPECT_EQ(control<QComboBox>(absolute, "unitsComboBox")->count(), 11);

    // Two standards typed into the dialog.
    QTest::mouseClick(control(absolute, "absButton"), Qt::LeftButton);
    EXPECT_EQ(control<QLabel>(absolute, "infoLabel")->text(), "Click on band to select a standard band");
    struct Standard
    {
        int lane;
        int band;
        const char* typed;
    };
    for (const Standard& s : {Standard{0, 1, "10"}, Standard{4, 3, "30"}}) {
        f.dialogs.work([&](QDialog& shown) {
            auto& dialog = static_cast<AbsoluteQuantityDialog&>(shown);
            EXPECT_EQ(dialog.windowTitle(), "Band Quantity");
            EXPECT_TRUE(dialog.quantityEdit()->text().isEmpty());
            QTest::keyClicks(dialog.quantityEdit(), s.typed);
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            return dialog.result();
        });
        clickOnImage(gel, bandOf(gel, s.lane, s.band).peakPoint());
        EXPECT_EQ(stack->undoText(), "Set Quantity Standard Band");
    }
    EXPECT_TRUE(bandOf(gel, 0, 1).isQuantityStandard());
    EXPECT_EQ(bandOf(gel, 4, 3).quantity(), 30.0);
    ASSERT_EQ(absolute->model()->rowCount(), 2);
    EXPECT_EQ(absolute->model()->item(0, 0)->text(), "1");
    EXPECT_EQ(absolute->model()->item(0, 1)->text(), "2");
    EXPECT_EQ(absolute->model()->item(0, 2)->text(), "10.0");
    EXPECT_EQ(absolute->model()->item(1, 0)->text(), "5");
    EXPECT_EQ(absolute->model()->item(1, 2)->text(), "30.0");
    EXPECT_TRUE(control<QComboBox>(absolute, "unitsComboBox")->isEnabled());
    EXPECT_TRUE(control<QComboBox>(absolute, "fitComboBox")->isEnabled());

    // A straight line through the two standards gives every other band its quantity.
    const double v1 = volumeOf(bandOf(gel, 0, 1)), v2 = volumeOf(bandOf(gel, 4, 3));
    ASSERT_NE(v1, v2);
    int computed = 0;
    forEachBand(gel, [&](const Band& shown, const Band& library) {
        EXPECT_EQ(shown.quantity(), library.quantity());
        if (shown.isQuantityStandard() || shown.quantity() < 0.0)
            return;
        const double line = 10.0 + (volumeOf(shown) - v1) * (30.0 - 10.0) / (v2 - v1);
        EXPECT_NEAR(shown.quantity(), line, 1e-6 * std::max(1.0, std::fabs(line)));
        ++computed;
    });
    EXPECT_GT(computed, 10);

    // The same quantity again records nothing; the field shows it with six decimals.
    const int withStandards = stack->index();
    f.dialogs.work([&](QDialog& shown) {
        auto& dialog = static_cast<AbsoluteQuantityDialog&>(shown);
        EXPECT_EQ(dialog.quantityEdit()->text(), "10.000000");
        dialog.accept();
        return dialog.result();
    });
    clickOnImage(gel, bandOf(gel, 0, 1).peakPoint());
    EXPECT_EQ(stack->index(), withStandards);
    saveShot(f.dock(), "quantity-absolute.png");

    // Settings are steps of their own; an undone one shows in the controls again.
    control<QComboBox>(absolute, "unitsComboBox")->setCurrentIndex(3);
    EXPECT_EQ(stack->undoText(), "Set Quantity Units");
    EXPECT_EQ(manager->quantityUnits(), 3);
    control<QComboBox>(absolute, "fitComboBox")->setCurrentIndex(1);
    EXPECT_EQ(stack->undoText(), "Set Quantity Regression Method");
    QTest::mouseClick(control<QCheckBox>(absolute, "originCheckBox"), Qt::LeftButton);
    EXPECT_EQ(stack->undoText(), "Set Quantity Regression Through Origin");
    EXPECT_TRUE(manager->quantityThroughOrigin());
    forEachBand(gel, [&](const Band& shown, const Band& library) { EXPECT_EQ(shown.quantity(), library.quantity()); });
    stack->undo();
    stack->undo();
    stack->undo();
    EXPECT_EQ(control<QComboBox>(absolute, "unitsComboBox")->currentIndex(), 0);
    EXPECT_EQ(control<QComboBox>(absolute, "fitComboBox")->currentIndex(), 0);
    EXPECT_FALSE(control<QCheckBox>(absolute, "originCheckBox")->isChecked());
    EXPECT_EQ(stack->index(), withStandards);

    // Deleting the selected row unmarks its band in one step.
    EXPECT_FALSE(control<QToolButton>(absolute, "deleteButton")->isEnabled());
    control<QTreeView>(absolute, "treeView")->selectionModel()->select(absolute->model()->index(0, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(control<QToolButton>(absolute, "deleteButton")->isEnabled());
    QTest::mouseClick(control<QToolButton>(absolute, "deleteButton"), Qt::LeftButton);
    EXPECT_EQ(stack->index(), withStandards + 1);
    EXPECT_FALSE(bandOf(gel, 0, 1).isQuantityStandard());
    // One standard is left: too few for a curve, so no band has a quantity.
    EXPECT_EQ(bandOf(gel, 0, 1).quantity(), 0.0);
    EXPECT_EQ(absolute->model()->rowCount(), 1);
    EXPECT_FALSE(control<QToolButton>(absolute, "deleteButton")->isEnabled());

    // Leaving the page leaves the window as before.
    QTest::mouseClick(f.dock()->titleBar()->backButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(gel->zoomView()->handler(QuantityImageHandler::kId), nullptr);
    EXPECT_FALSE(control(absolute, "absButton")->isChecked());
    EXPECT_EQ(absolute->model()->rowCount(), 0);
}

// What the quantity field takes as typed, and what OK then does.
TEST(QuantityTools, BandQuantityDialogRefusesWhatIsNoQuantity)
{
    ScriptedDialogs dialogs;
    struct Case
    {
        const char* typed;
        const char* shown; // the field after typing
        bool accepted;
        double quantity;
        const char* afterOk; // the field after OK
    };
    const Case cases[] = {
        {"", "", false, 0.0, ""},
        {"0", "0", false, 0.0, "0"},
        {"0.000", "0.000", false, 0.0, "0.000"},
        {"abc", "", false, 0.0, ""},
        {"-5", "5", true, 5.0, "5"},       // no sign can be typed
        {"1e5", "15", true, 15.0, "15"},   // nor an exponent
        {"12345678", "1234567", true, 1234567.0, "1234567"},      // nor an eighth whole digit
        {"9999999.5", "9999999.5", true, 9999999.5, "9999999.5"}, // past the field's ends, a
        {"0.0000001", "0.0000001", true, 0.0000001, "0.0000001"}, // quantity is taken as typed
        {"2.5", "2.5", true, 2.5, "2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs.clear();
        AbsoluteQuantityDialog dialog(0.0, QStringLiteral("ng"), nullptr);
        dialog.show();
        EXPECT_EQ(dialog.unitsText(), "ng");
        QTest::keyClicks(dialog.quantityEdit(), c.typed);
        EXPECT_EQ(dialog.quantityEdit()->text(), c.shown);
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(dialog.isVisible(), !c.accepted);
        EXPECT_EQ(dialog.quantityEdit()->text(), c.afterOk);
        if (c.accepted) {
            EXPECT_DOUBLE_EQ(dialog.quantity(), c.quantity);
            EXPECT_TRUE(dialogs.messages().isEmpty());
        } else {
            ASSERT_EQ(dialogs.messages().size(), 1);
            EXPECT_EQ(dialogs.messages()[0].title, "Invalid Input");
            EXPECT_EQ(dialogs.messages()[0].text, "Please enter a valid quantity standard value.");
        }
    }

    // A quantity the band holds, past either end of the field's range too,
    // passes through the field (tabbed past, not edited) and OK unchanged.
    for (const double computed : {12345678.912345678, 3.25e-9, 0.1}) {
        SCOPED_TRACE(computed);
        dialogs.clear();
        AbsoluteQuantityDialog dialog(computed, QStringLiteral("ng"), nullptr);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        dialog.quantityEdit()->setFocus();
        ASSERT_TRUE(dialog.quantityEdit()->hasFocus());
        QTest::keyClick(dialog.quantityEdit(), Qt::Key_Tab);
        EXPECT_FALSE(dialog.quantityEdit()->hasFocus());
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.quantity(), computed);
        EXPECT_TRUE(dialogs.messages().isEmpty());
    }

    AbsoluteQuantityDialog known(25.0, QStringLiteral("ug"), nullptr);
    EXPECT_EQ(known.quantityEdit()->text(), "25.000000");
    known.show();
    saveShot(&known, "quantity-dialog.png");
}

// On a German and an English desktop the field takes a quantity in the
// user's notation or the files' one, and OK refuses in words what is neither.
TEST(QuantityTools, BandQuantityDialogReadsBothNotations)
{
    ScriptedDialogs dialogs;
    const struct
    {
        QLocale::Language language;
        QLocale::Country country;
        const char* typed;
        double quantity; // 0: refused
    } cases[] = {
        {QLocale::German, QLocale::Germany, "2.5", 2.5},
        {QLocale::German, QLocale::Germany, "2,5", 2.5},
        {QLocale::German, QLocale::Germany, "0,005", 0.005},
        {QLocale::German, QLocale::Germany, "1.200", 1200.0},
        {QLocale::English, QLocale::UnitedStates, "2.5", 2.5},
        {QLocale::English, QLocale::UnitedStates, "2,5", 0.0},
        {QLocale::English, QLocale::UnitedStates, "0,005", 0.0},
        {QLocale::English, QLocale::UnitedStates, "1.200", 1.2},
    };
    const QLocale previous;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QLocale::setDefault(QLocale(c.language, c.country));
        dialogs.clear();
        AbsoluteQuantityDialog dialog(0.0, QStringLiteral("ng"), nullptr);
        dialog.show();
        QTest::keyClicks(dialog.quantityEdit(), QString::fromLatin1(c.typed));
        EXPECT_EQ(dialog.quantityEdit()->text(), QString::fromLatin1(c.typed));
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.quantity > 0.0);
        if (c.quantity > 0.0) {
            EXPECT_DOUBLE_EQ(dialog.quantity(), c.quantity);
        } else {
            ASSERT_EQ(dialogs.messages().size(), 1);
            EXPECT_EQ(dialogs.messages()[0].text, "Please enter a valid quantity standard value.");
        }
    }
    QLocale::setDefault(previous);
}

TEST(QuantityTools, DialogIsMovedOntoTheScreenOnTheRightAndAtTheBottom)
{
    const QRect screen(0, 0, 1600, 1200);
    const QSize frame(300, 120);
    EXPECT_EQ(AbsQuantityToolBoxWidget::dialogPosition(QPoint(200, 300), frame, screen), QPoint(200, 300));
    EXPECT_EQ(AbsQuantityToolBoxWidget::dialogPosition(QPoint(1590, 1190), frame, screen), QPoint(1300, 1080));
    // A second screen to the right: its own edges hold.
    const QRect right(1600, 0, 1024, 768);
    EXPECT_EQ(AbsQuantityToolBoxWidget::dialogPosition(QPoint(2600, 700), frame, right), QPoint(2324, 648));
}

// The band-click tool and the controls follow the active document; a click
// outside the image or off the bands names no band.
TEST(QuantityTools, TheToolFollowsTheActiveDocumentAndNamesOnlyBands)
{
    Fixture f;
    DocumentWindow* a = f.open("Gel A");
    DocumentWindow* b = f.open("Gel B", 5);
    ASSERT_NE(a, b);
    for (DocumentWindow* window : {a, b}) {
        QString error;
        LaneAndBandController* controller = window->document()->laneAndBandController();
        const int32_t frameId = controller->detectLanes(error, nullptr);
        ASSERT_GE(frameId, 0);
        controller->detectBands(ProtocolSettings(), frameId, -1, nullptr);
    }
    a->document()->laneAndBandController()->setQuantityStandardBand(frameOf(a).id(), frameOf(a).lanes()[0]->id(),
                                                                    bandOf(a, 0, 0).id(), 12.0);
    f.activate(a);
    chooseQuantityTools(f);
    QuantityToolBoxWidget* page = quantityTools(f);
    page->tabBar()->setCurrentIndex(1);
    QApplication::processEvents();
    AbsQuantityToolBoxWidget* absolute = page->absoluteToolBox();
    EXPECT_EQ(absolute->model()->rowCount(), 1);
    QTest::mouseClick(control(absolute, "absButton"), Qt::LeftButton);

    auto* tool = static_cast<QuantityImageHandler*>(a->zoomView()->handler(QuantityImageHandler::kId));
    ASSERT_NE(tool, nullptr);
    QSignalSpy clicked(tool, &QuantityImageHandler::bandClicked);
    a->zoomView()->setZoom(1.0);
    QApplication::processEvents();
    clickOnImage(a, FloatPoint(-20.0f, -20.0f));
    clickOnImage(a, FloatPoint(2.0f, 2.0f));
    EXPECT_EQ(clicked.count(), 0);
    clickOnImage(a, bandOf(a, 1, 1).peakPoint());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), frameOf(a).id());
    EXPECT_EQ(clicked[0][1].toInt(), frameOf(a).lanes()[1]->id());
    EXPECT_EQ(clicked[0][2].toInt(), bandOf(a, 1, 1).id());

    // Another document: the tool moves, the button is released, the list is the new one's.
    f.activate(b);
    EXPECT_EQ(a->zoomView()->handler(QuantityImageHandler::kId), nullptr);
    EXPECT_NE(b->zoomView()->handler(QuantityImageHandler::kId), nullptr);
    EXPECT_FALSE(control(absolute, "absButton")->isChecked());
    // Released without a click, the button leaves its hint as it was.
    EXPECT_EQ(control<QLabel>(absolute, "infoLabel")->text(), "Click on band to select a standard band");
    saveShot(f.dock(), "quantity-absolute-other-document.png");
    EXPECT_EQ(absolute->model()->rowCount(), 0);
    // A change on the document in the background does not reach the list.
    a->document()->laneAndBandController()->setQuantityStandardBand(frameOf(a).id(), frameOf(a).lanes()[2]->id(),
                                                                    bandOf(a, 2, 0).id(), 3.0);
    EXPECT_EQ(absolute->model()->rowCount(), 0);
    f.activate(a);
    EXPECT_EQ(absolute->model()->rowCount(), 2);
}
