#include "widgets/ProgressDialog.h"

#include "settings/ProductName.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>

#include <cmath>

ProgressDialog::ProgressDialog(QWidget* parent, Qt::WindowFlags flags)
    : QProgressDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
{
    setWindowTitle(productName());
    setLabelText(QString());
    setCancelButtonText(QString());
    setRange(0, 1000);
    // A running operation delivers pending events: no other window may take input meanwhile.
    setWindowModality(Qt::ApplicationModal);
    // QProgressDialog starts its delayed-show timer at construction; the dialog
    // stays hidden until an operation starts.
    reset();
}

ProgressDialog::~ProgressDialog() = default;

void ProgressDialog::setText(std::wstring text)
{
    setLabelText(QString::fromStdWString(text));
}

void ProgressDialog::start()
{
    setValue(0);
    // Shown at once, not after Qt's delay: the user sees that the program is busy.
    forceShow();
    show();
}

void ProgressDialog::setProgress(double fraction)
{
    double value = fraction * 1000.0;
    if (!(value > 0.0)) // NaN too
        value = 0.0;
    if (value > 1000.0)
        value = 1000.0;
    setValue(static_cast<int>(std::trunc(value)));
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ProgressDialog::finish()
{
    hide();
}

bool ProgressDialog::isCancelled() const
{
    return false;
}

void ProgressDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void ProgressDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape would cancel a QProgressDialog; an operation here always runs to its end.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QProgressDialog::keyPressEvent(event);
}
