// Assigns custom tags by moving them between an "Assigned Tags" and an
// "Available Tags" list, and creates new ones (id 0 until the tag panel stores them).
#pragma once

#include "harness/BaseTag.h"

#include <QDialog>
#include <QList>
#include <QModelIndex>

#include <memory>

class QListWidget;
class QListWidgetItem;

namespace Ui {
class TagSelectorDialog;
}

class TagSelectorDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TagSelectorDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~TagSelectorDialog() override;

    // Fills both lists; call before the dialog is shown.
    void setTags(const QList<CustomTag>& allTags, const QList<CustomTag>& assignedTags);
    // After acceptance: the assigned list, and the tags made with "New Tag...".
    QList<CustomTag> selectedTags() const { return mSelectedTags; }
    QList<CustomTag> newTags() const { return mNewTags; }

    static QListWidgetItem* makeItem(const CustomTag& tag);
    static CustomTag tagFromItem(const QListWidgetItem* item);
    static QList<QListWidgetItem*> availableItems(const QList<CustomTag>& allTags, const QList<CustomTag>& assignedTags);

public slots:
    void accept() override;

private slots:
    void on_availableTagsColumnsWidget_itemSelectionChanged();
    void on_selectedTagsColumnsWidget_itemSelectionChanged();
    void on_availableTagsColumnsWidget_doubleClicked(const QModelIndex& index);
    void on_selectedTagsColumnsWidget_doubleClicked(const QModelIndex& index);
    void on_addNewTagButton_clicked();
    void onMoveOneToSelected();
    void onMoveOneToAvailable();

private:
    void moveCurrent(QListWidget* from, QListWidget* to);

    std::unique_ptr<Ui::TagSelectorDialog> ui;
    QList<CustomTag> mSelectedTags;
    QList<CustomTag> mNewTags;
};
