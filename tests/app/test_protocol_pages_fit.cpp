// A new protocol window opens at the size the main window's document area
// gives it on a laptop screen; every step page of every imager must show the
// whole text of its choice lists, buttons, labels and fields at that size, and
// still when the window is made as small as it goes. With a larger desktop
// font Run Protocol stays within reach.
#include "ShownMainWindow.h"

#include "FileIOQt/FileIO.h"
#include "widgets/FieldWidth.h"
#include "protocols/ui/ProtocolStepWidget.h"
#include "protocols/ui/ProtocolStepsStack.h"
#include "protocols/ui/ProtocolWindow.h"
#include "protocols/ui/StepSelectorWidget.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QtMath>

#include <gtest/gtest.h>

namespace {

bool isShown(const QWidget* widget, const QWidget* page)
{
    return widget->isVisibleTo(page) && widget->width() > 0;
}

// The widest item text against the room the style leaves for the text.
void expectWholeItems(const QComboBox* combo, const std::string& where)
{
    int widest = 0;
    QString longest;
    for (int i = 0; i < combo->count(); ++i) {
        const int advance = combo->fontMetrics().horizontalAdvance(combo->itemText(i));
        if (advance > widest) {
            widest = advance;
            longest = combo->itemText(i);
        }
    }
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    // The style draws the current text inside the edit field less a pixel each side.
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                                       combo);
    EXPECT_GE(field.width() - 2, widest) << where << " " << combo->objectName().toStdString() << " \""
                                     << longest.toStdString() << "\"";
}

void expectWholeText(const QWidget* widget, const std::string& where)
{
    const auto* label = qobject_cast<const QLabel*>(widget);
    if (label && (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText))
        return;
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (button && button->text().isEmpty())
        return;
    // A button or label with less than its preferred width draws its text cut.
    EXPECT_GE(widget->width(), widget->sizeHint().width())
        << where << " " << widget->metaObject()->className() << " " << widget->objectName().toStdString() << " \""
        << (label ? label->text() : button->text()).toStdString() << "\"";
}

// The room a line edit leaves for its text, as it paints it: the style's
// contents less the text margins, two pixels each side and one for the cursor.
void expectWholeValue(const QLineEdit* field, const QString& value, const std::string& where)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.lineWidth =
        field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    const QMargins margins = field->textMargins();
    const int room = contents.width() - margins.left() - margins.right() - 2 * 2 - 1;
    EXPECT_GE(room, qCeil(QFontMetricsF(field->font()).horizontalAdvance(value)))
        << where << " " << field->objectName().toStdString() << " \"" << value.toStdString() << "\"";
}

// The desktop's "large text" setting: 120 dpi. The suite runs these tests once
// more with QT_FONT_DPI=120, which the toolkit honours on every platform; a
// run at a smaller resolution enlarges the application's font to the size 120
// dpi gives it, for the test's time.
class LargeDesktopFont
{
public:
    LargeDesktopFont() : mPrevious(QApplication::font())
    {
        const qreal dpi = QApplication::primaryScreen()->logicalDotsPerInch();
        if (dpi < 119.5) {
            QFont larger = mPrevious;
            larger.setPointSizeF(mPrevious.pointSizeF() * 120.0 / dpi);
            QApplication::setFont(larger);
        }
    }
    ~LargeDesktopFont() { QApplication::setFont(mPrevious); }
    LargeDesktopFont(const LargeDesktopFont&) = delete;
    LargeDesktopFont& operator=(const LargeDesktopFont&) = delete;

private:
    QFont mPrevious;
};

// Whether `part` of the widget (all of it by default) can be seen, once the
// scroll areas around it have been moved to it as a user would. (The area's
// own ensureWidgetVisible brings only a field's cursor into view.)
bool reachable(QWidget* widget, QRect part = QRect())
{
    if (part.isNull())
        part = widget->rect();
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(parent);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(widget))
            continue;
        const QRect inArea(widget->mapTo(area->widget(), part.topLeft()), part.size());
        area->ensureVisible(inArea.center().x(), inArea.center().y(), inArea.width() / 2 + 1, inArea.height() / 2 + 1);
    }
    QApplication::processEvents();
    return widget->isVisible() && (widget->visibleRegion() & part) == QRegion(part);
}

// Whether the whole button shows where it is, with no scroll area moved: it
// lies in none that could carry it away.
bool inViewWithoutScrolling(QWidget* button)
{
    for (QWidget* parent = button->parentWidget(); parent; parent = parent->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(parent);
        if (area && area->widget() && area->widget()->isAncestorOf(button))
            return false;
    }
    return button->isVisible() && button->visibleRegion() == QRegion(button->rect());
}

} // namespace

TEST(ProtocolPagesFit, ALargerFontOnALaptopScreenKeepsRunProtocolInReachAndValuesWhole)
{
    ShownMainWindow shown;
    const LargeDesktopFont font;
    const std::pair<int, const char*> imagers[] = {{1, "nimbra"}, {2, "kq"}, {3, "kqt"}, {4, "tray"}};
    const ProtocolWindow::EProtocolStep steps[] = {
        ProtocolWindow::StepActivation, ProtocolWindow::StepImaging, ProtocolWindow::StepDetection,
        ProtocolWindow::StepMolecularWeight, ProtocolWindow::StepOutput};
    // The laptop screen, and the same screen scaled by 125 % (as a 120 dpi
    // desktop is with scaling on), here still with the large font.
    for (const QRect screen : {QRect(0, 0, 1366, 768), QRect(0, 0, 1093, 614)}) {
        shown.window.resize(MainWindow::placedGeometry(QRect(), {screen}, screen).size());
        QApplication::processEvents();
        QWidget* viewport = shown.window.mdiArea()->viewport();
        for (const auto& [type, name] : imagers) {
            const std::string where = std::string(name) + " at " + std::to_string(screen.width()) + " x "
                + std::to_string(screen.height());
            ProtocolWindow* window = shown.window.fileIO()->newProtocol(type);
            ASSERT_NE(window, nullptr) << where;
            QApplication::processEvents();
            auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
            ASSERT_NE(sub, nullptr) << where;
            // The window opens within the document area, Run Protocol with it.
            EXPECT_TRUE(viewport->rect().contains(sub->geometry())) << where;
            QPushButton* run = window->stepSelector()->runButton();
            ASSERT_NE(run, nullptr) << where;
            EXPECT_TRUE(reachable(run)) << where;

            for (ProtocolWindow::EProtocolStep step : steps) {
                if (!window->stepsStack()->hasPage(step))
                    continue;
                window->stepSelector()->selectStep(step);
                window->stepsStack()->showStep(step, false);
                QApplication::processEvents();
                ProtocolStepWidget* page = window->stepsStack()->currentPage();
                const std::string at = where + ", step " + std::to_string(step);
                for (QLineEdit* field : page->findChildren<QLineEdit*>()) {
                    if (!isShown(field, page) || field->echoMode() != QLineEdit::Normal)
                        continue;
                    if (qobject_cast<QComboBox*>(field->parentWidget()))
                        continue; // the choice lists' own test covers them
                    // A spin box is reached as a whole; a wide field where its text is.
                    QWidget* box = qobject_cast<QAbstractSpinBox*>(field->parentWidget());
                    const QRect text(0, 0, std::min(fieldWidthFor(field, field->text()), field->width()),
                                     field->height());
                    EXPECT_TRUE(box ? reachable(box) : reachable(field, text))
                        << at << " " << field->objectName().toStdString();
                    expectWholeValue(field, field->text(), at);
                    // The longest exposure of the smallest imager, which every imager takes.
                    if (field->objectName() == QLatin1String("timeLineEdit"))
                        expectWholeValue(field, QLocale().toString(99.0, 'f', 3), at);
                }
                EXPECT_TRUE(reachable(run)) << at;
            }
            sub->close();
            QApplication::processEvents();
        }
    }
}

// With the Analysis Table docked below the documents on a laptop screen and
// a larger desktop font, the window's actions stay in view on every step,
// also with the window maximised: only the step list scrolls.
TEST(ProtocolPagesFit, ActionsStayInViewWithTheAnalysisTableDocked)
{
    ShownMainWindow shown;
    const LargeDesktopFont font;
    const QRect laptop(0, 0, 1366, 768);
    shown.window.resize(MainWindow::placedGeometry(QRect(), {laptop}, laptop).size());
    QAction* table = shown.window.findChild<QAction*>(QStringLiteral("actionDataTable"));
    ASSERT_NE(table, nullptr);
    if (!table->isChecked())
        table->trigger();
    QApplication::processEvents();
    const std::pair<int, const char*> imagers[] = {{1, "nimbra"}, {2, "kq"}, {3, "kqt"}, {4, "tray"}};
    const ProtocolWindow::EProtocolStep steps[] = {
        ProtocolWindow::StepSummary,   ProtocolWindow::StepActivation,      ProtocolWindow::StepImaging,
        ProtocolWindow::StepDetection, ProtocolWindow::StepMolecularWeight, ProtocolWindow::StepOutput};
    for (const auto& [type, name] : imagers) {
        ProtocolWindow* window = shown.window.fileIO()->newProtocol(type);
        ASSERT_NE(window, nullptr) << name;
        QApplication::processEvents();
        auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
        ASSERT_NE(sub, nullptr) << name;
        for (const bool maximised : {false, true}) {
            if (maximised)
                sub->showMaximized();
            for (ProtocolWindow::EProtocolStep step : steps) {
                if (!window->stepsStack()->hasPage(step))
                    continue;
                window->stepSelector()->selectStep(step);
                window->stepsStack()->showStep(step, false);
                QApplication::processEvents();
                const std::string where =
                    std::string(name) + (maximised ? " maximised" : "") + ", step " + std::to_string(step);
                EXPECT_TRUE(inViewWithoutScrolling(window->stepSelector()->runButton())) << where;
                if (QPushButton* position = window->stepSelector()->positionButton())
                    EXPECT_TRUE(inViewWithoutScrolling(position)) << where;
            }
        }
        sub->close();
        QApplication::processEvents();
    }
}

// The same with the Analysis Table shown after the window opened, on the
// laptop screen and on 1280 x 800 at 125 % (1024 x 640): the document area
// shrinks below the window, which is brought back inside it.
TEST(ProtocolPagesFit, ActionsStayInViewWhenTheAnalysisTableIsShownAfterTheWindow)
{
    ShownMainWindow shown;
    const LargeDesktopFont font;
    QAction* table = shown.window.findChild<QAction*>(QStringLiteral("actionDataTable"));
    ASSERT_NE(table, nullptr);
    const std::pair<int, const char*> imagers[] = {{1, "nimbra"}, {2, "kq"}, {3, "kqt"}, {4, "tray"}};
    for (const QRect screen : {QRect(0, 0, 1366, 768), QRect(0, 0, 1024, 640)}) {
        shown.window.resize(MainWindow::placedGeometry(QRect(), {screen}, screen).size());
        QApplication::processEvents();
        QWidget* viewport = shown.window.mdiArea()->viewport();
        for (const auto& [type, name] : imagers) {
            const std::string where = std::string(name) + " at " + std::to_string(screen.width());
            if (table->isChecked())
                table->trigger();
            QApplication::processEvents();
            ProtocolWindow* window = shown.window.fileIO()->newProtocol(type);
            ASSERT_NE(window, nullptr) << where;
            QApplication::processEvents();
            auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
            ASSERT_NE(sub, nullptr) << where;
            const int before = viewport->height();
            table->trigger();
            QApplication::processEvents();
            ASSERT_LT(viewport->height(), before) << where;
            EXPECT_TRUE(viewport->rect().contains(sub->geometry())) << where;
            EXPECT_TRUE(inViewWithoutScrolling(window->stepSelector()->runButton())) << where;
            if (QPushButton* position = window->stepSelector()->positionButton())
                EXPECT_TRUE(inViewWithoutScrolling(position)) << where;
            sub->close();
            QApplication::processEvents();
        }
    }
}

TEST(ProtocolPagesFit, StepPagesShowTheirTextsWholeAtTheNewAndTheSmallestWindowSize)
{
    ShownMainWindow shown;
    const QRect laptop(0, 0, 1366, 768);
    shown.window.resize(MainWindow::placedGeometry(QRect(), {laptop}, laptop).size());
    QApplication::processEvents();

    const QString shots = qEnvironmentVariable("LUMISTO_SCREENSHOT_DIR");
    const std::pair<int, const char*> imagers[] = {{1, "nimbra"}, {2, "kq"}, {3, "kqt"}, {4, "tray"}};
    const ProtocolWindow::EProtocolStep steps[] = {
        ProtocolWindow::StepSummary,   ProtocolWindow::StepActivation,      ProtocolWindow::StepImaging,
        ProtocolWindow::StepDetection, ProtocolWindow::StepMolecularWeight, ProtocolWindow::StepOutput};
    for (const auto& [type, name] : imagers) {
        ProtocolWindow* window = shown.window.fileIO()->newProtocol(type);
        ASSERT_NE(window, nullptr) << name;
        QApplication::processEvents();
        auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
        ASSERT_NE(sub, nullptr) << name;
        // The size the window opens at, then the smallest it can be made.
        for (const bool smallest : {false, true}) {
            if (smallest)
                sub->resize(sub->minimumSizeHint());
            for (ProtocolWindow::EProtocolStep step : steps) {
                if (!window->stepsStack()->hasPage(step))
                    continue;
                window->stepSelector()->selectStep(step);
                window->stepsStack()->showStep(step, false);
                QApplication::processEvents();
                ProtocolStepWidget* page = window->stepsStack()->currentPage();
                const std::string where = std::string(name) + (smallest ? " smallest" : " new") + " window, step "
                    + std::to_string(step);
                for (const QComboBox* combo : page->findChildren<QComboBox*>())
                    if (isShown(combo, page))
                        expectWholeItems(combo, where);
                for (const QWidget* widget : page->findChildren<QWidget*>()) {
                    if (isShown(widget, page)
                        && (qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget)))
                        expectWholeText(widget, where);
                }
                if (!shots.isEmpty() && !smallest)
                    sub->grab().save(QDir(shots).filePath(QStringLiteral("%1-step%2.png").arg(name).arg(step)));
            }
        }
        sub->close();
        QApplication::processEvents();
    }
}
