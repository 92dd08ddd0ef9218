// "Band Quantity": asks for the known quantity of a band that becomes a
// quantity standard. The field takes plain positive decimal numbers only; OK
// with an empty field or zero keeps the dialog open with a message.
#pragma once

#include <QDialog>

#include <limits>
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
    // Every quantity above 0 that a band keeps (and a file holds): the
    // field's range is what OK accepts, so a quantity the curve gave a band
    // passes through the field unchanged.
    static constexpr double kBottom = std::numeric_limits<double>::denorm_min();
    static constexpr double kTop = std::numeric_limits<double>::max();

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
