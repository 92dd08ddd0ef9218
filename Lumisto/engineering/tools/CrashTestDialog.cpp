#include "tools/CrashTestDialog.h"

#include "ui_CrashTestDialog.h"

#include <QButtonGroup>
#include <QLayout>

#include <csignal>

namespace {

// The faults are real, through volatile values so the compiler keeps them. Should
// a fault not trap (a platform that lets an integer division by zero pass), the
// matching signal is raised, so the choice always ends the process.
void divideByZero()
{
    volatile int zero = 0;
    volatile int value = 1;
    value = value / zero;
    std::raise(SIGFPE);
}

void writeThroughNull()
{
    int* volatile pointer = nullptr;
    *pointer = 1;
    std::raise(SIGSEGV);
}

struct Target
{
    virtual ~Target() = default;
    virtual int value() const { return 1; }
};

void callOnNull()
{
    Target* volatile target = nullptr;
    volatile int value = target->value();
    (void)value;
    std::raise(SIGSEGV);
}

} // namespace

CrashTestDialog::CrashTestDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), ui(new Ui::CrashTestDialog)
{
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    mGroup = new QButtonGroup(this);
    mGroup->setExclusive(true);
    mGroup->addButton(ui->zeroRadioButton);
    mGroup->addButton(ui->memRadioButton);
    mGroup->addButton(ui->classRadioButton);
    ui->zeroRadioButton->setChecked(true);
}

CrashTestDialog::~CrashTestDialog() = default;

void CrashTestDialog::on_crashButton_clicked()
{
    if (ui->zeroRadioButton->isChecked())
        divideByZero();
    else if (ui->memRadioButton->isChecked())
        writeThroughNull();
    else if (ui->classRadioButton->isChecked())
        callOnNull();
    accept();
}

void CrashTestDialog::on_cancelButton_clicked()
{
    reject();
}
