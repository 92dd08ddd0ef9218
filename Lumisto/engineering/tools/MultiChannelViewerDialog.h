// Shows the first channels of up to three open documents of equal size as the
// red, green and blue parts of one picture. Runs modal and changes no document.
#pragma once

#include <QDialog>

#include <array>
#include <memory>
#include <vector>

class ApplicationWindow;
class QLineEdit;
class QPushButton;
class ScanDataItem;

namespace Ui {
class MultiChannelViewerDialog;
}

class MultiChannelViewerDialog : public QDialog
{
    Q_OBJECT

public:
    MultiChannelViewerDialog(ApplicationWindow* app, QWidget* parent = nullptr,
                             Qt::WindowFlags flags = Qt::WindowFlags());
    ~MultiChannelViewerDialog() override;

    // The documents a slot's menu offers: open, in no slot, and of the size of
    // the first filled slot (any size when none is filled).
    std::vector<ScanDataItem*> candidates() const;
    // Puts the document (null clears) into the slot (0 red, 1 blue, 2 green)
    // and its view colour, and shows its name in the slot's field.
    void selectDocument(int slot, ScanDataItem* document);
    ScanDataItem* selectedDocument(int slot) const { return mSelected.at(static_cast<size_t>(slot)); }

public slots:
    void on_sel1PushButton_clicked();
    void on_sel2PushButton_clicked();
    void on_sel3PushButton_clicked();

private:
    void select(int slot, QPushButton* button);
    QLineEdit* nameField(int slot) const;

    std::unique_ptr<Ui::MultiChannelViewerDialog> ui;
    ApplicationWindow* mApp;
    std::array<ScanDataItem*, 3> mSelected{{nullptr, nullptr, nullptr}};
};
