/*
 * Edits the gel imaging part of a protocol record: the application, the imaged area, and the
 * exposure and display groups, which work on the same record. Picking an application stores it,
 * shows its light source and filter, refills the gel list and chooses a standard. The area is kept
 * as a gel id and a width; the height is always derived through kFieldAspect. Gel and width slots
 * write the record and then bring the two fields and the gel picture into line with it. What
 * depends on the imager is asked through accessor, which can return null.
 */
#include "protocols/ui/ImagingKQStepWidget.h"

#include "ui_ExposureGroupWidget.h"
#include "ui_ImagingKQStepWidget.h"

#include "document/StandardsManager.h"
#include "image/ImageColormap.h"
#include "protocols/Application.h"
#include "protocols/GelTypes.h"
#include "protocols/ImagerManagerIF.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/TolvarSettingsAccessorIF.h"
#include "protocols/ui/DisplayGroupWidget.h"
#include "protocols/ui/ExposureGroupWidget.h"
#include "widgets/FieldWidth.h"
#include "protocols/ui/GelSizeWidget.h"
#include "protocols/ui/GelTypeList.h"
#include "protocols/ui/SamModeSetupDialog.h"
#include "widgets/Dialogs.h"
#include "widgets/TypedNumberValidator.h"

#include <QAction>
#include <QButtonGroup>
#include <QMenu>

namespace {

// The gel id that means a typed width instead of a gel from the list.
constexpr int kCustomArea = 1;
constexpr int kSignalAccumulationMode = 2;

} // namespace

ImagingKQStepWidget::ImagingKQStepWidget(ProtocolSettings* settings, int step, QWidget* parent,
                                         Qt::WindowFlags flags)
    : ProtocolStepWidget(settings, step, parent, flags), ui(std::make_unique<Ui::ImagingKQStepWidget>())
{
    ui->setupUi(this);
    const QFont courier(QStringLiteral("Courier New"));
    // Just the family is replaced, so the size and style set in the form stay.
    for (QLabel* label : {ui->info1Label, ui->info2Label, ui->info3Label}) {
        QFont font = label->font();
        font.setFamily(courier.family());
        label->setFont(font);
    }
    // The two buttons exclude each other through this group, wherever the form places them.
    mAreaButtons = new QButtonGroup(this);
    mAreaButtons->setExclusive(true);
    mAreaButtons->addButton(ui->listButton);
    mAreaButtons->addButton(ui->widthButton);
    QFont bold = ui->appLabel->font();
    bold.setWeight(75);
    ui->appLabel->setFont(bold);
    ui->appLabel->clear();
    ui->lightPictureLabel->setMinimumSize(156, 60);
    ui->lightPictureLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui->lightPictureLabel->clear();
    ui->lightTextLabel->setAlignment(Qt::AlignHCenter);
    ui->lightTextLabel->clear();

    mExposure = new ExposureGroupWidget(this);
    mDisplay = new DisplayGroupWidget(this);
    mExposure->setSettings(mSettings);
    mDisplay->setSettings(mSettings);
    ui->pageLayout->addWidget(mExposure);
    ui->pageLayout->addWidget(mDisplay);
    ui->pageLayout->addStretch(1);
    connect(mExposure, &ExposureGroupWidget::samSetupClicked, this, &ImagingKQStepWidget::onSamSetupClicked);

    // These are plain fields that trigger no repaint, hence the update call. Until they are set
    // the picture has no outer rectangle and draws nothing.
    ui->gelWidget->largestWidth = kLargestWidth;
    ui->gelWidget->largestHeight = kLargestHeight;
    ui->gelWidget->update();

    // Each field takes what the reader takes; text it cannot take gives way
    // to the size the record keeps when the user leaves the field.
    mAreaValidator = new TypedNumberValidator(0.0, 100000.0, 1, this);
    mAreaValidator->setKeptText([this] { return number(mSettings->imageAreaWidth()); });
    // The height has a validator of its own because its fallback text is computed from the kept
    // width. Both validators must exist before the fields are filled, as number takes its locale
    // from mAreaValidator.
    auto* heightValidator = new TypedNumberValidator(0.0, 100000.0, 1, this);
    heightValidator->setKeptText([this] { return number(mSettings->imageAreaWidth() / kFieldAspect); });
    for (QLineEdit* field : {ui->widthLineEdit, ui->heightLineEdit})
        field->setMaxLength(5);
    ui->widthLineEdit->setValidator(mAreaValidator);
    ui->heightLineEdit->setValidator(heightValidator);
    // Both fields as wide as the largest area's width, in the desktop's font.
    const float largest = largestWidth(mSettings->imagerType());
    for (QLineEdit* field : {ui->widthLineEdit, ui->heightLineEdit})
        fitFieldWidth(field, {number(largest), number(largest / kFieldAspect)});

    GelTypeList::populate(ui->sizeComboBox, mSettings->sampleCategory(), mSettings->gelId());
    // The refill above emits no index change. For a listed gel the slot is therefore called by
    // hand, which writes the box's choice back: a recorded gel that is no longer offered gives way
    // to the first entry. For a custom area the fields are filled here, and refreshFromSettings
    // checks the button and sizes the picture.
    if (mSettings->gelId() == kCustomArea)
        showAreaFields(mSettings->imageAreaWidth());
    else
        on_listButton_clicked();

    ui->info1Label->clear();
    ui->info2Label->clear();
    // Hidden for good on this imager type; showApplication skips both labels under the same
    // condition.
    if (mSettings->imagerType() == ImagerManagerIF::TolvarImagerType) {
        ui->binningLabel->hide();
        ui->info3Label->hide();
    } else {
        ui->binningLabel->clear();
        ui->info3Label->clear();
    }

    // A record without an application gets the plain exposure page with automatic exposure not
    // shown.
    if (const Application* application = mSettings->application()) {
        showApplication(*application);
    } else {
        mExposure->showSignalAccumulationPage(false);
        mExposure->showAutomatic(false);
    }

    const int colorPosition = mDisplay->fillColors();
    mExposure->setTimeLimit(longestExposure(mSettings->imagerType()));
    mExposure->fillIntensityList();
    mExposure->showExposureTime();
    mDisplay->showSaturation();
    mDisplay->selectColorPosition(colorPosition);
    mExposure->refreshPreviousExposure();
}

ImagingKQStepWidget::~ImagingKQStepWidget() = default;

QString ImagingKQStepWidget::stepTitle() const
{
    return tr("Gel Imaging");
}

// Limits of the imaged width in centimetres; the height field uses the same limits divided by
// kFieldAspect.
float ImagingKQStepWidget::smallestWidth(int imagerType)
{
    return imagerType == ImagerManagerIF::TolvarImagerType ? 5.0f : 6.5f;
}

float ImagingKQStepWidget::largestWidth(int imagerType)
{
    return imagerType == ImagerManagerIF::TolvarImagerType ? 26.0f : 35.0f;
}

double ImagingKQStepWidget::longestExposure(int imagerType)
{
    return imagerType == ImagerManagerIF::TolvarImagerType ? 99.0 : 7200.0;
}

// Null when there is no imager manager or when the settings object for the record's imager type
// does not offer this interface. Each caller tests for it and falls back to an empty menu, to
// doing nothing, or to default texts.
TolvarSettingsAccessorIF* ImagingKQStepWidget::accessor() const
{
    ImagerManagerIF* manager = ImagerManagerIF::instance();
    return manager ? dynamic_cast<TolvarSettingsAccessorIF*>(manager->imagerSettings(mSettings->imagerType()))
                   : nullptr;
}

// One decimal in the validator's locale, so that readNumber can read the text back: 12.5 becomes
// "12,5" where the comma is the decimal sign. Group separators are left out to keep the text short
// and easy to reread.
QString ImagingKQStepWidget::number(float value) const
{
    QLocale locale = mAreaValidator->locale();
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 1);
}

// Text that cannot be read counts as 0, which lies below the smallest width and height, so the
// editingFinished slots then keep the recorded size.
float ImagingKQStepWidget::readNumber(const QString& text) const
{
    const TypedReading typed = mAreaValidator->read(text);
    return typed.ok ? float(typed.value) : 0.0f;
}

void ImagingKQStepWidget::showAreaFields(float width)
{
    ui->widthLineEdit->setText(number(width));
    ui->heightLineEdit->setText(number(width / kFieldAspect));
}

void ImagingKQStepWidget::refreshFromSettings()
{
    // Comes before the early return because the previous exposure matters for listed gels as well.
    mExposure->refreshPreviousExposure();
    if (mSettings->gelId() != kCustomArea)
        return;
    ui->widthButton->setChecked(true);
    // The width is saved first because on_widthButton_clicked overwrites the record with whatever
    // the field shows. With 12.84 in the record and 12.8 in the field, the slot stores 12.8 and
    // the last lines put 12.84 back. The slot is called by hand since setChecked does not emit
    // clicked.
    const float width = mSettings->imageAreaWidth();
    on_widthButton_clicked();
    showAreaFields(width);
    mSettings->setImageAreaWidth(width);
    ui->gelWidget->setGelSize(width, kFieldAspect);
}

// Application ------------------------------------------------------------------------------

QMenu* ImagingKQStepWidget::createApplicationMenu()
{
    auto* menu = new QMenu(this);
    TolvarSettingsAccessorIF* imager = accessor();
    if (!imager)
        return menu;
    // Each entry carries its group and index as properties, and appsMenuTriggered reads them back.
    // Group -1 is the custom list, and -1 for both is the entry that manages it.
    auto addEntry = [this](QMenu* submenu, const QString& name, int group, int index) {
        QAction* entry = submenu->addAction(name);
        entry->setProperty("AppGroup", group);
        entry->setProperty("App", index);
        connect(entry, &QAction::triggered, this, &ImagingKQStepWidget::appsMenuTriggered);
    };
    const QStringList groups = imager->applicationGroupNames();
    // The loop counters become the numbers passed to application(group, index), so the order of
    // the names must not be changed here.
    for (int g = 0; g < groups.size(); ++g) {
        QMenu* submenu = menu->addMenu(groups.at(g));
        const QStringList names = imager->applicationNames(g);
        for (int i = 0; i < names.size(); ++i)
            addEntry(submenu, names.at(i), g, i);
    }
    QMenu* custom = menu->addMenu(tr("Custom"));
    const QStringList names = imager->customApplicationNames();
    for (int i = 0; i < names.size(); ++i)
        addEntry(custom, names.at(i), -1, i);
    // The entry exists only where the dialog that manages them is built.
    if (imager->canManageCustomApplications()) {
        if (!names.isEmpty())
            custom->addSeparator();
        addEntry(custom, tr("Manage Custom Applications"), -1, -1);
    }
    return menu;
}

void ImagingKQStepWidget::on_appButton_clicked()
{
    // The menu is built anew for each click, so changed custom applications show up next time. The
    // pointer deletes it after exec returns, although the page is its parent; deleting a child
    // takes it off the parent's list.
    std::unique_ptr<QMenu> menu(createApplicationMenu());
    menu->exec(ui->appButton->mapToGlobal(QPoint(0, 0)));
}

void ImagingKQStepWidget::appsMenuTriggered()
{
    // sender is set while a signal is being delivered, so a direct call of this slot ends here.
    auto* entry = qobject_cast<QAction*>(sender());
    TolvarSettingsAccessorIF* imager = accessor();
    if (!entry || !imager)
        return;
    const int group = entry->property("AppGroup").toInt();
    int index = entry->property("App").toInt();
    if (group == -1 && index == -1) {
        // A returned index of 0 or more goes on as a custom application of group -1 and is loaded
        // like a picked one; a negative one changes nothing.
        index = imager->manageCustomApplications(this);
        if (index < 0)
            return;
    }
    std::unique_ptr<Application> application(imager->application(group, index));
    // An application that cannot be read leaves the record as it was.
    if (!application)
        return;

    // The record is given a clone because the local object is still read below and is freed on
    // return.
    mSettings->setApplication(application->clone());
    showApplication(*application);
    // With 0 the refill settles on the first gel instead of the box's present choice. It emits no
    // signal, so on_listButton_clicked then stores that gel and its width. A custom area keeps its
    // typed width through the change.
    GelTypeList::populate(ui->sizeComboBox, mSettings->sampleCategory(), 0);
    if (mSettings->gelId() != kCustomArea)
        on_listButton_clicked();

    const int category = mSettings->sampleCategory();
    const std::vector<OstrelNative::Standard> standards = StandardsManager::allStandards();
    if (standards.empty())
        return;
    // The first standard is the fallback, both for other categories and when no standard has the
    // wanted type. The pointer leads into the local list, so the name is copied out before the
    // method ends. With no standards at all the recorded name stays.
    const OstrelNative::Standard* chosen = &standards.front();
    if (category == OstrelNative::Standard::ProteinStandard || category == OstrelNative::Standard::NucleicAcidStandard) {
        for (const OstrelNative::Standard& standard : standards) {
            if (standard.type == category) {
                chosen = &standard;
                break;
            }
        }
    }
    mSettings->setStandardName(QString::fromStdWString(chosen->name()));
}

// Fills the labels from the given application and sets the display and exposure groups to suit it.
// It reads the imager type and exposure mode from the record, so on a new choice it runs after the
// application has been stored.
void ImagingKQStepWidget::showApplication(const Application& application)
{
    ui->appLabel->setText(application.name());
    // An application of another kind is treated as light source 0 and filter 0, with empty filter,
    // light and binning texts.
    const auto* hood = dynamic_cast<const OmbrionApplication*>(&application);
    const int lightSource = hood ? hood->lightSource() : 0;
    const int filter = hood ? hood->filter() : 0;

    TolvarSettingsAccessorIF* imager = accessor();
    switch (lightSource) {
    case 2:
        // Without an accessor the conversion screen is shown.
        if (imager && imager->useWhiteTrans()) {
            ui->lightPictureLabel->setPixmap(QPixmap(QStringLiteral(":/commonQt/WhiteLightTrans.png")));
            ui->lightTextLabel->setText(tr("White Light Transilluminator"));
        } else {
            ui->lightPictureLabel->setPixmap(QPixmap(QStringLiteral(":/commonQt/WhiteLightConversion.png")));
            ui->lightTextLabel->setText(tr("White Light Conversion Screen"));
        }
        break;
    case 4:
        ui->lightPictureLabel->setPixmap(QPixmap(QStringLiteral(":/commonQt/QuendaBlue.png")));
        ui->lightTextLabel->setText(tr("QuendaBlue Conversion Screen"));
        break;
    // These sources have no picture, so the instruction takes the picture's place and the line
    // below is emptied.
    case 0:
    case 1:
    case 3:
        ui->lightPictureLabel->setPixmap(QPixmap());
        ui->lightPictureLabel->setText(tr("Place sample on UV Transilluminator"));
        ui->lightTextLabel->clear();
        break;
    // An unknown source leaves the picture and text that were there before.
    default:
        break;
    }

    QString position;
    // The filter number is translated to a slider position by the imager. Position 0 adds no text;
    // without an accessor, or for any other position, the label says "(Unknown)".
    switch (imager ? imager->filterPosition(filter) : -1) {
    case 0:
        break;
    case 1:
        position = tr("(Filter 1)");
        break;
    case 2:
        position = tr("(Filter 2)");
        break;
    default:
        position = tr("(Unknown)");
        break;
    }

    // The display group selects by name, so the application's colormap is first turned into a
    // standard colormap to get one.
    mDisplay->selectColormapName(
        QString::fromStdString(OstrelNative::makeStandardColormap(application.colormap()).name()));

    if (mSettings->imagerType() == ImagerManagerIF::BrannocImagerType && lightSource == 0) {
        // Chemiluminescence: signal accumulation takes the place of automatic exposure.
        mExposure->showSignalAccumulationPage(true);
        mExposure->updateSamSummary();
        // Mode 1, manual exposure, survives the change of application. Any other mode switches to
        // signal accumulation here and to automatic exposure in the branch below, so a mode the
        // new page does not offer is not carried over.
        if (mSettings->exposureMode() == 1) {
            mExposure->showManual();
        } else {
            mExposure->on_samRadioButton_clicked();
        }
    } else {
        mExposure->showSignalAccumulationPage(false);
        if (mSettings->exposureMode() == 1) {
            mExposure->showManual();
        } else {
            mExposure->showAutomatic(true);
            mExposure->fillIntensityList();
        }
    }

    const QString filterName = hood ? QString::fromStdString(hood->attributeText(1)) : QString();
    // arg with two strings fills both places in one pass, so a "%2" inside the filter's name would
    // stay plain text.
    ui->info1Label->setText(QStringLiteral("%1 %2").arg(filterName, position));
    ui->info2Label->setText(hood ? QString::fromStdString(hood->attributeText(0)) : QString());
    if (mSettings->imagerType() != ImagerManagerIF::TolvarImagerType) {
        const QString binning = hood ? QString::fromStdString(hood->attributeText(2)) : QString();
        // The caption goes together with its value, so "Binning:" never stands alone.
        if (!binning.isEmpty()) {
            ui->binningLabel->setText(tr("Binning:"));
            ui->info3Label->setText(binning);
        } else {
            ui->binningLabel->clear();
            ui->info3Label->clear();
        }
    }
}

// Imaging area -----------------------------------------------------------------------------

void ImagingKQStepWidget::on_listButton_clicked()
{
    ui->sizeComboBox->setEnabled(true);
    // The id is stored first because the width below is looked up from it. An empty box has no
    // item data, which reads as 0, the id the summary calls "Unknown".
    mSettings->setGelId(ui->sizeComboBox->currentData().toInt());
    ui->widthLineEdit->setEnabled(false);
    ui->cmLabel->setEnabled(false);
    ui->heightLineEdit->setEnabled(false);
    const float width = GelTypes::fieldWidth(mSettings->gelId());
    showAreaFields(width);
    mSettings->setImageAreaWidth(width);
    ui->gelWidget->setGelSize(width, kFieldAspect);
}

// Runs when the user picks another gel; refills through GelTypeList block the signal. The typed
// fields follow the gel's width although they are disabled, so they hold a sensible start for a
// switch to a custom area.
void ImagingKQStepWidget::on_sizeComboBox_currentIndexChanged(int index)
{
    mSettings->setGelId(ui->sizeComboBox->itemData(index).toInt());
    const float width = GelTypes::fieldWidth(mSettings->gelId());
    ui->gelWidget->setGelSize(width, kFieldAspect);
    showAreaFields(width);
    mSettings->setImageAreaWidth(width);
}

void ImagingKQStepWidget::on_widthButton_clicked()
{
    ui->widthLineEdit->setEnabled(true);
    ui->cmLabel->setEnabled(true);
    ui->heightLineEdit->setEnabled(true);
    mSettings->setGelId(kCustomArea);
    // Coming from a listed gel, the field still shows that gel's width, so the custom area starts
    // at that size, rounded to the one decimal shown.
    mSettings->setImageAreaWidth(readNumber(ui->widthLineEdit->text()));
    ui->sizeComboBox->setEnabled(false);
    ui->gelWidget->setGelSize(mSettings->imageAreaWidth(), kFieldAspect);
}

void ImagingKQStepWidget::on_widthLineEdit_editingFinished()
{
    // The width shows one decimal; read back untouched it would round a width
    // the height gave (9.6 cm high is 12.8 cm wide, not 12.8) as the user
    // tabs past.
    if (!ui->widthLineEdit->isModified())
        return;
    // setText clears the modified flag, so text the page wrote itself never gets this far, and a
    // second editingFinished after Return finds nothing to do.
    const float width = readNumber(ui->widthLineEdit->text());
    const int type = mSettings->imagerType();
    // Both limits are allowed. A width outside them is refused, not clamped: with 5.0 to 26.0 and
    // 12.5 in the record, typing 30 leaves 12.5 and the field shows it again.
    if (width >= smallestWidth(type) && width <= largestWidth(type))
        mSettings->setImageAreaWidth(width);
    // As kept, in the user's notation.
    ui->widthLineEdit->setText(number(mSettings->imageAreaWidth()));
    ui->heightLineEdit->setText(number(mSettings->imageAreaWidth() / kFieldAspect));
    ui->gelWidget->setGelSize(mSettings->imageAreaWidth(), kFieldAspect);
}

void ImagingKQStepWidget::on_heightLineEdit_editingFinished()
{
    // The height shows the width with one decimal; read back untouched it
    // would round a typed width (12.5 cm to 12.4 cm) as the user tabs past.
    if (!ui->heightLineEdit->isModified())
        return;
    const float height = readNumber(ui->heightLineEdit->text());
    const int type = mSettings->imagerType();
    // The limits are compared as heights, but a width is what gets stored, so the height shown
    // afterwards is computed back from it and both fields agree with the record.
    if (height >= smallestWidth(type) / kFieldAspect && height <= largestWidth(type) / kFieldAspect)
        mSettings->setImageAreaWidth(height * kFieldAspect);
    ui->heightLineEdit->setText(number(mSettings->imageAreaWidth() / kFieldAspect));
    ui->widthLineEdit->setText(number(mSettings->imageAreaWidth()));
    ui->gelWidget->setGelSize(mSettings->imageAreaWidth(), kFieldAspect);
}

// Exposure ----------------------------------------------------------------------------------

void ImagingKQStepWidget::onSamSetupClicked()
{
    SamModeSetupDialog dialog(mSettings, this);
    // The dialog was given the record itself, so after acceptance the summary just has to be read
    // again.
    if (Dialogs::exec(dialog) == QDialog::Accepted)
        mExposure->updateSamSummary();
}

// Works from the record alone, without a page, so a summary can be made for any protocol. The
// exposure and display groups add their own lines after the application and size.
void ImagingKQStepWidget::summaryText(const ProtocolSettings& settings, QString& text)
{
    const Application* application = settings.application();
    text = tr("Application = ") + (application ? application->name() : tr("Unknown"));
    text += tr("\nSize = ");
    // The custom id is tested before the general case, so its width is printed instead of a gel
    // name. QString::number writes "12.5" with a point in any locale, unlike the fields of the
    // page.
    if (settings.gelId() == kCustomArea)
        text += tr("%1 cm Width").arg(QString::number(settings.imageAreaWidth(), 'f', 1));
    else if (settings.gelId() != 0)
        text += GelTypes::name(settings.gelId());
    else
        text += tr("Unknown");
    text += QLatin1Char('\n') + ExposureGroupWidget::summaryText(settings, true) + DisplayGroupWidget::summaryText(settings);
}
