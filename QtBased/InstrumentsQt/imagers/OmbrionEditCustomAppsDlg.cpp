#include "imagers/OmbrionEditCustomAppsDlg.h"

#include "ui_OmbrionEditCustomAppsDlg.h"

#include "imagers/AbstractManageCustomAppsDialog.h"
#include "imagers/TolvarImager.h"

#include "image/ImageColormap.h"
#include "protocols/Application.h"
#include "protocols/ImagerManagerIF.h"
#include "protocols/ImagerSettingsAccessor.h"
#include "widgets/Dialogs.h"

#include <QDebug>

#include <algorithm>

namespace {

const int kTolvarType = 2;

TolvarImager* hoodImager(int imagerType)
{
    ImagerManagerIF* manager = ImagerManagerIF::instance();
    ImagerSettingsAccessor* accessor = manager ? manager->imagerSettings(imagerType) : nullptr;
    return accessor ? dynamic_cast<TolvarImager*>(accessor->imager()) : nullptr;
}

void selectData(QComboBox* combo, int value) { combo->setCurrentIndex(combo->findData(value)); }

int currentData(const QComboBox* combo) { return combo->currentIndex() >= 0 ? combo->currentData().toInt() : 0; }

} // namespace

OmbrionEditCustomAppsDlg::OmbrionEditCustomAppsDlg(int imagerType, QWidget* parent, const Application* application)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
    , ui(new Ui::OmbrionEditCustomAppsDlg)
    , mImagerType(imagerType)
{
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setObjectName(QStringLiteral("OmbrionEditCustomAppsDlg"));
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &OmbrionEditCustomAppsDlg::rejected);

    const auto* hood = dynamic_cast<const OmbrionApplication*>(application);
    if (hood) {
        mApplication.reset(static_cast<OmbrionApplication*>(hood->clone()));
        setWindowTitle(tr("Edit Custom Application"));
        mEditing = true;
        mFormerName = hood->name();
    } else {
        mApplication = std::make_unique<OmbrionApplication>(tr("Application Name"), 0, 0);
        setWindowTitle(tr("Create Custom Application"));
    }

    ui->ApplicationNameLineEdit->setMaxLength(25);
    ui->ApplicationNameLineEdit->setText(mApplication->name());
    ui->ApplicationNameLineEdit->setFocus();
    ui->ApplicationNameLineEdit->selectAll();

    TolvarImager* imager = hoodImager(mImagerType);
    const bool white = imager && (imager->useWhiteConversion() || imager->useWhiteTrans());
    const bool blue = imager && imager->useBlueConversion();
    QList<int> lightSources{0, 1};
    if (white)
        lightSources << 2;
    lightSources << 3;
    if (blue)
        lightSources << 4;
    for (int source : lightSources)
        ui->LightSourceComboBox->addItem(QString::fromStdString(OmbrionApplication::lightSourceName(source)), source);
    selectData(ui->LightSourceComboBox, mApplication->lightSource());

    QList<int> filters{0};
    if (imager) {
        filters << imager->filter1();
        if (imager->filter2() != 0)
            filters << imager->filter2();
    }
    for (int filter : filters)
        ui->FilterComboBox->addItem(QString::fromStdString(OmbrionApplication::filterName(filter)), filter);
    selectData(ui->FilterComboBox, mApplication->filter());

    for (int position = 0; position < OstrelNative::standardColormapCount(); ++position) {
        std::string name;
        int id = 0;
        OstrelNative::standardColormapName(position, name, id);
        qDebug() << "OmbrionEditCustomAppsDlg: inserting color:" << QString::fromStdString(name);
        ui->ColorMapCombo->addItem(QString::fromStdString(name), id);
    }
    selectData(ui->ColorMapCombo, mApplication->colormap());

    if (mImagerType == kTolvarType) {
        // The KQ+ camera always reads out unbinned.
        ui->BinningLabel->hide();
        ui->BinningComboBox->hide();
    } else {
        // The list holds 1x1 to 3x3; an application made elsewhere may not.
        ui->BinningComboBox->setCurrentIndex(std::clamp(mApplication->binning(), 1, ui->BinningComboBox->count()) - 1);
    }
}

OmbrionEditCustomAppsDlg::~OmbrionEditCustomAppsDlg() = default;

OmbrionApplication* OmbrionEditCustomAppsDlg::takeApplication() { return mApplication.release(); }

void OmbrionEditCustomAppsDlg::accept()
{
    const QString name = ui->ApplicationNameLineEdit->text();
    QString refusal;
    if (name.isEmpty()) {
        refusal = tr("Application must have a name.");
    } else if (!(mEditing && name == mFormerName)) {
        TolvarImager* imager = hoodImager(mImagerType);
        if (imager && !imager->isCustomApplicationNameFree(name))
            refusal = AbstractManageCustomAppsDialog::nameTakenText(name);
    }
    if (!refusal.isEmpty()) {
        Dialogs::warning(this, tr("Error"), refusal, QMessageBox::Ok);
        ui->ApplicationNameLineEdit->setFocus();
        ui->ApplicationNameLineEdit->selectAll();
        return;
    }
    const int binning = mImagerType == kTolvarType ? 1 : std::max(0, ui->BinningComboBox->currentIndex()) + 1;
    mApplication = std::make_unique<OmbrionApplication>(name, currentData(ui->LightSourceComboBox),
                                                        currentData(ui->FilterComboBox));
    mApplication->setColormap(currentData(ui->ColorMapCombo));
    mApplication->setBinning(binning);
    QDialog::accept();
}

void OmbrionEditCustomAppsDlg::rejected() { mApplication.reset(); }
