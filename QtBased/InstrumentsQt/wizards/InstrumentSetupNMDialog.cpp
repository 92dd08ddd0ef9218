/*
 * Fills a fixed-size window with identity strings read once from the imager, and lets the user
 * edit the default protocol. The constructor does all the identity reading. After that the edit
 * button takes the current protocol from the imager, passes it through the editor and hands an
 * accepted result back to be stored.
 */
#include "wizards/InstrumentSetupNMDialog.h"

#include "ui_InstrumentSetupNMDialog.h"

#include "wizards/DefaultProtocolEditor.h"

#include "imagers/NimbraImager.h"
#include "protocols/ImagerManagerIF.h"
#include "protocols/ProtocolSettings.h"
#include "settings/ProductName.h"
#include "widgets/Dialogs.h"

InstrumentSetupNMDialog::InstrumentSetupNMDialog(NimbraImager* imager, QWidget* mainWindow, QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
    , mUi(std::make_unique<Ui::InstrumentSetupNMDialog>())
    , mImager(imager)
{
    Q_UNUSED(mainWindow);
    mUi->setupUi(this);
    // The window takes the size its contents ask for and the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    for (QLabel* label :
         {mUi->modelLabel, mUi->serialNumberLabel, mUi->cameraLabel, mUi->firmwareLabel, mUi->flatFieldLabel}) {
        QFont font = label->font();
        font.setFamily(QStringLiteral("Courier New"));
        label->setFont(font);
    }
    mUi->modelLabel->setText(ImagerManagerIF::imagerTypeName(mImager->imagerType()));
    mUi->serialNumberLabel->setText(QString::fromStdString(mImager->serialNumber()));
    mUi->cameraLabel->setText(QString::fromStdString(mImager->cameraSerialNumber()));
    mUi->firmwareLabel->setText(QString::fromStdString(mImager->firmwareVersion()));
    mUi->flatFieldLabel->setText(QString::fromStdString(mImager->flatVersion()));
    setWindowTitle(tr("Instrument Setup"));
}

InstrumentSetupNMDialog::~InstrumentSetupNMDialog() = default;

// The editor works on a local copy, so when it returns false the method leaves before anything is
// written to the imager.
void InstrumentSetupNMDialog::on_editButton_clicked()
{
    ProtocolSettings protocol = mImager->defaultProtocol();
    if (!DefaultProtocolEditor::edit(protocol, 3, false))
        return;
    // A default that did not reach its file would leave the Run button on the old one.
    if (!mImager->setDefaultProtocol(protocol))
        Dialogs::warning(this, productName(), tr("The default protocol could not be saved."));
}
