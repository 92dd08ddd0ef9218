// The small editor of one standard value and its description, opened by the
// standard editor's Add and Edit buttons. A value must be a number of at least
// 0.01; the line edit corrects a number outside 1 to 1000000 to the nearer
// bound when the user confirms it.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class EditStandardValueDialog;
}

class EditStandardValueDialog : public QDialog
{
    Q_OBJECT

public:
    explicit EditStandardValueDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~EditStandardValueDialog() override;

    // Runs the dialog on the description and value; when it is accepted they
    // take the entered ones and the answer is true, else they stay.
    static bool editValue(QString& description, float& value, QWidget* parent);

    QString description() const { return mDescription; }
    float value() const { return mValue; }
    void setDescription(const QString& description) { mDescription = description; }
    void setValue(float value) { mValue = value; }
    void updateFields();

    Ui::EditStandardValueDialog* form() const { return ui.get(); }

public slots:
    void accept() override;

private:
    std::unique_ptr<Ui::EditStandardValueDialog> ui;
    QString mDescription;
    float mValue = 0.0f;
};
