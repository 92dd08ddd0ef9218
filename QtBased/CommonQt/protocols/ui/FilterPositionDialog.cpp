/*
 * Shows a modal prompt for a slider position and keeps the accepted answer in a variable shared by
 * the whole process. ensureFilterPosition compares the wanted position with that variable first
 * and builds the dialog when they differ; the other static methods on it read or reset the same
 * variable.
 */
#include "protocols/ui/FilterPositionDialog.h"

#include "ui_FilterPositionDialog.h"

#include "protocols/ui/FilterPositionWidget.h"
#include "widgets/Dialogs.h"

namespace {
// One slider per session and user: nothing else may move it behind our back
// except the user's hand, which the prompt cannot see anyway.
int gLastConfirmedPosition = -1;
} // namespace

FilterPositionDialog::FilterPositionDialog(int position, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      ui(std::make_unique<Ui::FilterPositionDialog>())
{
    ui->setupUi(this);
    ui->messageLabel->setText(tr("Please move filter to position '%1'.").arg(positionName(position)));
    ui->filterWidget->setPosition(position);
    layout()->setSpacing(20);
    // The dialog keeps to its layout's size hint, so the user cannot resize it and a longer
    // translated message makes it wider.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

FilterPositionDialog::~FilterPositionDialog() = default;

FilterPositionWidget* FilterPositionDialog::filterWidget() const
{
    return ui->filterWidget;
}

QString FilterPositionDialog::positionName(int position)
{
    switch (position) {
    case 0:
        return tr("No Filter");
    case 1:
        return tr("Filter 1");
    case 2:
        return tr("Filter 2");
    default:
        return QString();
    }
}

bool FilterPositionDialog::ensureFilterPosition(int position, QWidget* parent)
{
    if (position == gLastConfirmedPosition)
        return true;
    FilterPositionDialog dialog(position, parent);
    // After a confirmed 1, a cancelled request for 2 leaves the 1 in place, and the next request
    // for 1 returns true without a prompt.
    if (Dialogs::exec(dialog) != QDialog::Accepted)
        return false;
    gLastConfirmedPosition = position;
    return true;
}

int FilterPositionDialog::lastConfirmedPosition()
{
    return gLastConfirmedPosition;
}

void FilterPositionDialog::forgetConfirmedPosition()
{
    gLastConfirmedPosition = -1;
}
