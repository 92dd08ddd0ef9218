// The column chooser: the columns of a table in two lists, "Not Displayed"
// and "Displayed", with buttons (and double clicks) that move one or all
// columns across. Both lists keep attribute order.
#pragma once

#include "results/TableAttributes.h"

#include <QList>
#include <QModelIndex>
#include <QWidget>

#include <memory>

class QAction;
class QListWidget;
class QListWidgetItem;

namespace Ui {
class DisplayNotDisplayWidget;
}

class DisplayNotDisplayWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DisplayNotDisplayWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~DisplayNotDisplayWidget() override;

    void setup(int table, const LaneAndBandManager* manager, const QList<int>& hiddenIds);
    // The ids of the "Not Displayed" list, top first. The list stays as it
    // is: a dialog reads it when it opens, to know what it showed.
    QList<int> notDisplayedIds() const;

    QListWidget* displayedList() const;
    QListWidget* notDisplayedList() const;
    QAction* moveOneToDisplayAction() const { return mToDisplay; }
    QAction* moveOneToNotDisplayAction() const { return mToNotDisplay; }
    QAction* moveAllToDisplayAction() const { return mAllToDisplay; }
    QAction* moveAllToNotDisplayAction() const { return mAllToNotDisplay; }

public slots:
    void onMoveOneToDisplay();
    void onMoveOneToNotDisplay();
    void onMoveAllToDisplay();
    void onMoveAllToNotDisplay();
    void on_displayedColumnsWidget_doubleClicked(const QModelIndex& index);
    void on_notDisplayedColumnsWidget_doubleClicked(const QModelIndex& index);
    void on_displayedColumnsWidget_itemSelectionChanged();
    void on_notDisplayedColumnsWidget_itemSelectionChanged();

private:
    void setItems(const QList<QListWidgetItem*>& displayed, const QList<QListWidgetItem*>& notDisplayed);
    static void moveCurrent(QListWidget* from, QListWidget* to);
    static void moveAll(QListWidget* from, QListWidget* to);

    std::unique_ptr<Ui::DisplayNotDisplayWidget> ui;
    std::unique_ptr<TableAttributes> mAttributes;
    QAction* mToDisplay = nullptr;
    QAction* mToNotDisplay = nullptr;
    QAction* mAllToDisplay = nullptr;
    QAction* mAllToNotDisplay = nullptr;
};
