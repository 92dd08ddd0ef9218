// One column in the column chooser's lists: its title with unit, its
// attribute id, and list order by id.
#pragma once

#include <QListWidgetItem>

class DisplayListWidgetItem : public QListWidgetItem
{
public:
    static constexpr int IdRole = 120;

    DisplayListWidgetItem(const QString& text, int id, QListWidget* list = nullptr);
    ~DisplayListWidgetItem() override;

    int id() const { return data(IdRole).toInt(); }
    bool operator<(const QListWidgetItem& other) const override;
};
