#include "wizards/PNVSetupProgressIndicator.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QString>

#include <climits>

PNVSetupProgressIndicator::PNVSetupProgressIndicator(QProgressBar* progressBar, QLabel* progressLabel)
    : bar(progressBar), label(progressLabel)
{
}

PNVSetupProgressIndicator::~PNVSetupProgressIndicator() = default;

void PNVSetupProgressIndicator::setText(std::wstring text)
{
    if (label)
        label->setText(QString::fromStdWString(text));
}

void PNVSetupProgressIndicator::start()
{
    cancelled = false;
    if (bar) {
        bar->setRange(0, 100);
        bar->setValue(bar->minimum());
        bar->show();
    }
    if (label)
        label->show();
}

void PNVSetupProgressIndicator::setProgress(double fraction)
{
    if (bar) {
        // The bar itself ignores a value outside its range; a value no int can
        // hold (NaN included) is dropped here, where the cast would be undefined.
        const double value = bar->maximum() * fraction;
        if (value >= double(INT_MIN) && value <= double(INT_MAX))
            bar->setValue(static_cast<int>(value));
    }
    // The only place where the wizard stays alive, and where a cancel from the
    // user reaches the running operation.
    QCoreApplication::processEvents();
}

void PNVSetupProgressIndicator::finish()
{
    if (bar && bar->value() != bar->maximum())
        bar->setValue(bar->maximum());
}

bool PNVSetupProgressIndicator::isCancelled() const
{
    return cancelled;
}

void PNVSetupProgressIndicator::setBarVisible(bool visible)
{
    if (bar)
        bar->setVisible(visible);
}
