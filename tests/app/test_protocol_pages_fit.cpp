// A new protocol window opens at the size the main window's document area
// gives it on a laptop screen; every step page of every imager must show the
// whole text of its choice lists, buttons and labels at that size, and still
// when the window is made as small as it goes.
#include "ShownMainWindow.h"

#include "FileIOQt/FileIO.h"
#include "protocols/ui/ProtocolStepWidget.h"
#include "protocols/ui/ProtocolStepsStack.h"
#include "protocols/ui/ProtocolWindow.h"
#include "protocols/ui/StepSelectorWidget.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMdiSubWindow>
#include <QStyleOptionComboBox>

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

} // namespace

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
