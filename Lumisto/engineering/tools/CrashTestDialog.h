// A developer's switch for seeing how the program and the system deal with a
// fatal fault in the user-interface thread: division by zero, a write through
// a null pointer, or a member call on a null object. On Linux each ends the
// process with a signal (SIGFPE or SIGSEGV).
#pragma once

#include <QDialog>

#include <memory>

class QButtonGroup;

namespace Ui {
class CrashTestDialog;
}

class CrashTestDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CrashTestDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CrashTestDialog() override;

public slots:
    void on_crashButton_clicked();
    void on_cancelButton_clicked();

private:
    std::unique_ptr<Ui::CrashTestDialog> ui;
    QButtonGroup* mGroup = nullptr;
};
