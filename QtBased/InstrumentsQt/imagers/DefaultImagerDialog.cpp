/*
 * Builds a radio button for each record of the manager's status list and keeps them in a map by
 * type, from which both the button group and the reading of the choice work. The caller runs the
 * dialog and asks for the selected type after OK; no setting is changed here.
 */
#include "imagers/DefaultImagerDialog.h"

#include "ui_DefaultImagerDialog.h"

#include <QButtonGroup>
#include <QRadioButton>

DefaultImagerDialog::DefaultImagerDialog(bool menuForm, ImagerManagerIF::EImagerType defaultType, QWidget* parent,
                                         Qt::WindowFlags flags)
    // The title bar with its menu and close button, and no context-help button.
    : QDialog(parent, flags | Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::DefaultImagerDialog>())
{
    ui->setupUi(this);

    // Without a manager the list is empty and the dialog has no choices. The names are those of
    // the records, so one marked as without access shows that here too.
    for (const ImagerStatusRecord& record : ImagerManagerIF::instance()
                                                 ? ImagerManagerIF::instance()->imagerStatusList()
                                                 : QList<ImagerStatusRecord>()) {
        auto* button = new QRadioButton(record.name, this);
        button->setObjectName(
            QStringLiteral("%1Button").arg(QString::fromStdString(ImagerManagerIF::imagerTypeKey(record.type))));
        mButtons.insert(record.type, button);
    }
    mGroup = new QButtonGroup(this);
    mGroup->setExclusive(true);
    // The map runs in ascending key order, so the layout does not depend on the order of the
    // status list.
    for (auto it = mButtons.constBegin(); it != mButtons.constEnd(); ++it) {
        ui->imagerVerticalLayout->addWidget(it.value());
        mGroup->addButton(it.value(), it.key());
    }

    if (menuForm) {
        ui->introLabel->hide();
        ui->noteLabel->setText(tr("The default imager can also be changed by choosing the imager from the status bar."));
    }
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // A type without a button gives null here and leaves nothing checked.
    if (QRadioButton* current = mButtons.value(defaultType))
        current->setChecked(true);
}

DefaultImagerDialog::~DefaultImagerDialog() = default;

int DefaultImagerDialog::selectedImagerType() const
{
    for (auto it = mButtons.constBegin(); it != mButtons.constEnd(); ++it) {
        if (it.value()->isChecked())
            return it.key();
    }
    return 0;
}

void DefaultImagerDialog::on_okButton_clicked(bool)
{
    accept();
}
