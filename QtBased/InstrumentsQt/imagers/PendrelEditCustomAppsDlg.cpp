/*
 * Lets the user name a custom tray application and choose its tray and colormap. The constructor
 * sets up a working application, a clone or a new one, and fills the fields from it. accept()
 * checks the name and builds the final application from the fields, which takeApplication() then
 * hands out once. The imager is looked up when needed, and without one the tray list stays empty
 * and names are not compared.
 */
#include "imagers/PendrelEditCustomAppsDlg.h"

#include "ui_PendrelEditCustomAppsDlg.h"

#include "imagers/AbstractManageCustomAppsDialog.h"
#include "imagers/PendrelImager.h"

#include "image/ImageColormap.h"
#include "protocols/Application.h"
#include "protocols/ImagerManagerIF.h"
#include "protocols/ImagerSettingsAccessor.h"
#include "widgets/Dialogs.h"

namespace {

const int kTrayImagerType = 4;

PendrelImager* trayImager()
{
    ImagerManagerIF* manager = ImagerManagerIF::instance();
    ImagerSettingsAccessor* accessor = manager ? manager->imagerSettings(kTrayImagerType) : nullptr;
    return accessor ? dynamic_cast<PendrelImager*>(accessor->imager()) : nullptr;
}

} // namespace

PendrelEditCustomAppsDlg::PendrelEditCustomAppsDlg(int imagerType, QWidget* parent, const Application* application)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
    , ui(new Ui::PendrelEditCustomAppsDlg)
    , mImagerType(imagerType)
{
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setObjectName(QStringLiteral("PendrelEditCustomAppsDlg"));
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &PendrelEditCustomAppsDlg::rejected);

    const auto* tray = dynamic_cast<const PendrelApplication*>(application);
    // The cast gives null both for no application and for one of another class; either way the
    // dialog creates a new one.
    if (tray) {
        // The unchecked cast relies on clone() returning the same class as its source.
        mApplication.reset(static_cast<PendrelApplication*>(tray->clone()));
        setWindowTitle(tr("Edit Custom Application"));
        mEditing = true;
        mFormerName = tray->name();
    } else {
        mApplication = std::make_unique<PendrelApplication>(tr("Application Name"), PendrelApplication::UVTray);
        mApplication->setFlatColor(0);
        setWindowTitle(tr("Create Custom Application"));
    }

    // The limit is set before the text, so a longer existing name is cut to 25 characters and
    // accept() then sees it as a changed name.
    ui->ApplicationNameLineEdit->setMaxLength(25);
    ui->ApplicationNameLineEdit->setText(mApplication->name());
    ui->ApplicationNameLineEdit->setFocus();
    ui->ApplicationNameLineEdit->selectAll();

    if (PendrelImager* imager = trayImager()) {
        for (int trayType : imager->calibratedTrays()) {
            // The Nimbra tray runs only its own applications.
            if (trayType != PendrelApplication::NimbraTray)
                ui->trayComboBox->addItem(PendrelApplication::trayTypeName(trayType), trayType);
        }
    }
    const int trayIndex = ui->trayComboBox->findData(mApplication->trayType());
    // The application's tray may not be in the list, for instance when it is not calibrated; the
    // first entry is then chosen.
    ui->trayComboBox->setCurrentIndex(trayIndex >= 0 ? trayIndex : 0);

    for (int position = 0; position < OstrelNative::standardColormapCount(); ++position) {
        std::string name;
        int id = 0;
        OstrelNative::standardColormapName(position, name, id);
        ui->displayColorMapCombo->addItem(QString::fromStdString(name), id);
    }
    // A colormap id that is not in the list gives index -1, which shows no entry and makes
    // accept() store 0.
    ui->displayColorMapCombo->setCurrentIndex(ui->displayColorMapCombo->findData(mApplication->colormap()));
}

PendrelEditCustomAppsDlg::~PendrelEditCustomAppsDlg() = default;

PendrelApplication* PendrelEditCustomAppsDlg::takeApplication() { return mApplication.release(); }

void PendrelEditCustomAppsDlg::accept()
{
    const QString name = ui->ApplicationNameLineEdit->text();
    QString refusal;
    if (name.isEmpty()) {
        refusal = tr("Application must have a name.");
    } else if (!(mEditing && name == mFormerName)) {
        // An unchanged name does not get here when editing, because it would be found in the list
        // as its own duplicate.
        PendrelImager* imager = trayImager();
        if (imager && !imager->isCustomAppNameUnique(name))
            refusal = AbstractManageCustomAppsDialog::nameTakenText(name);
    }
    if (!refusal.isEmpty()) {
        Dialogs::warning(this, tr("Error"), refusal, QMessageBox::Ok);
        ui->ApplicationNameLineEdit->setFocus();
        ui->ApplicationNameLineEdit->selectAll();
        return;
    }
    // The item data holds the tray type; the position in the list differs from it as soon as a
    // tray is left out.
    const int tray = ui->trayComboBox->currentIndex() >= 0 ? ui->trayComboBox->currentData().toInt() : 0;
    const int colormap =
        ui->displayColorMapCombo->currentIndex() >= 0 ? ui->displayColorMapCombo->currentData().toInt() : 0;
    // Built afresh instead of changing the copy, so that settings of a former tray, such as
    // inverted data, do not carry over.
    mApplication = std::make_unique<PendrelApplication>(name, tray);
    mApplication->setColormap(colormap);
    mApplication->setFlatColor(0);
    // The same two settings as the built-in white tray applications 10, 11 and 16 have.
    if (tray == PendrelApplication::WhiteTray) {
        mApplication->setInvertData(true);
        mApplication->setBlackIsZero(false);
    }
    QDialog::accept();
}

// After this takeApplication() returns null.
void PendrelEditCustomAppsDlg::rejected() { mApplication.reset(); }
