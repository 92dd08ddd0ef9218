// The prompt that asks the user to move the hood's manual emission filter
// slider to a position. The program cannot see the slider, so it remembers the
// last position the user confirmed, for the whole session, and asks again only
// when another position is wanted. Protocol runs and the calibration wizard
// pages both ask through ensureFilterPosition.
#pragma once

#include <QDialog>

#include <memory>

class FilterPositionWidget;

namespace Ui {
class FilterPositionDialog;
}

class FilterPositionDialog : public QDialog
{
    Q_OBJECT

public:
    FilterPositionDialog(int position, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~FilterPositionDialog() override;

    // True when the slider is at the position or the user has just confirmed
    // it; false when the user cancelled, which keeps the previous position.
    static bool ensureFilterPosition(int position, QWidget* parent);
    // "No Filter", "Filter 1", "Filter 2"; empty for any other position.
    static QString positionName(int position);
    // The last position the user confirmed; -1 before the first.
    static int lastConfirmedPosition();
    // Forgets the confirmed position, as at program start (tests).
    static void forgetConfirmedPosition();

    Ui::FilterPositionDialog* form() const { return ui.get(); }
    FilterPositionWidget* filterWidget() const;

private:
    std::unique_ptr<Ui::FilterPositionDialog> ui;
};
