// Asks for the new name of a user standard. Only file-name characters can be
// typed; a name that a user standard or a built-in standard already has is
// refused, and so is the old name itself and an empty name.
#pragma once

#include <QDialog>

class QLineEdit;

class RenameDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RenameDialog(const QString& oldName, QWidget* parent = nullptr,
                          Qt::WindowFlags flags = Qt::WindowFlags());
    ~RenameDialog() override;

    QString newName() const;
    QLineEdit* lineEdit() const { return mLineEdit; }

public slots:
    void accept() override;

private:
    QLineEdit* mLineEdit = nullptr;
};
