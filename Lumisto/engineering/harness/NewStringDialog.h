// Asks for the name of something new the harness is about to store (a test,
// an imager, stain or custom tag): OK is offered only while the name is not
// empty and differs, ignoring letter case, from every name in use.
#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class QPushButton;

namespace Ui {
class NewStringDialog;
}

class NewStringDialog : public QDialog
{
    Q_OBJECT

public:
    NewStringDialog(const QString& kind, const QStringList& namesInUse, QWidget* parent = nullptr,
                    Qt::WindowFlags flags = Qt::WindowFlags());
    ~NewStringDialog() override;

    // The accepted name, as typed; empty unless the dialog was accepted.
    QString text() const { return mText; }

private slots:
    void on_input_textChanged(const QString& text);
    void on_buttonBox_accepted();

private:
    QPushButton* okButton() const;
    void setValid(bool valid, QPushButton* button);

    std::unique_ptr<Ui::NewStringDialog> ui;
    QString mKind;
    QStringList mNamesInUse;
    QString mText;
};
