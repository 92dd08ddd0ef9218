// "Band Quantity": asks for the known quantity of a band that becomes a
// quantity standard. The field takes plain positive decimal numbers only; OK
// with an empty field or zero keeps the dialog open with a message.
#pragma once

#include <QDialog>

#include <memory>

class QLineEdit;
class QuantityValidator;

namespace Ui {
class AbsoluteQuantityDialog;
}

class AbsoluteQuantityDialog : public QDialog
{
    Q_OBJECT

public:
    // What can be typed: no more whole digits than the top has. A quantity
    // the band holds already, past either end, is shown as it is and left
    // alone (the field corrects nothing), so OK keeps it unchanged; OK takes
    // every quantity above 0.
    static constexpr double kBottom = 1e-6;
    static constexpr double kTop = 9999999.0;

    // A quantity above 0 is shown in the field, with six decimals at least and
    // every one it has; otherwise the field starts empty.
    AbsoluteQuantityDialog(double quantity, const QString& units, QWidget* parent = nullptr);
    ~AbsoluteQuantityDialog() override;

    // The field's text as a number (0 when it holds none).
    double quantity() const;
    QLineEdit* quantityEdit() const;
    QString unitsText() const;

public slots:
    void accept() override;

private:
    std::unique_ptr<Ui::AbsoluteQuantityDialog> ui;
    QuantityValidator* mValidator = nullptr;
};
