/*
 * Lets the user pick an imaging application and keeps the protocol record, the page and the
 * standard in step with that choice. Menu entries carry a group and an index; the triggered slot
 * turns them into an application object, which is copied into the record and then shown with its
 * tray, colormap and exposure. Fixing a tray takes the same path when that tray offers exactly one
 * application. The application lists and objects come from the imager's accessor, which can be
 * null, so its callers test it.
 */
#include "protocols/ui/ImagingPNVStepWidget.h"

#include "ui_ImagingPNVStepWidget.h"

#include "document/StandardsManager.h"
#include "image/ImageColormap.h"
#include "protocols/Application.h"
#include "protocols/ImagerManagerIF.h"
#include "protocols/PendrelSettingsAccessorIF.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/DisplayGroupWidget.h"
#include "protocols/ui/ExposureGroupWidget.h"
#include "protocols/ui/ProtocolWindow.h"

#include <QAction>
#include <QButtonGroup>
#include <QMenu>

namespace {

constexpr int kNimbraGelId = 43;
// Stands for no particular tray: passed to the imager when the menu is not tied to a tray, and
// used for an application that is not a PendrelApplication.
constexpr int kNoTray = 4;
constexpr int kNimbraTray = 3;

} // namespace

ImagingPNVStepWidget::ImagingPNVStepWidget(ProtocolWindow* window, ProtocolSettings* settings, int step,
                                           QWidget* parent, Qt::WindowFlags flags)
    : ProtocolStepWidget(settings, step, parent, flags), ui(std::make_unique<Ui::ImagingPNVStepWidget>()),
      mWindow(window)
{
    ui->setupUi(this);
    QFont bold = ui->appLabel->font();
    bold.setWeight(75);
    ui->appLabel->setFont(bold);
    ui->appLabel->clear();
    ui->trayPictureLabel->setMinimumSize(156, 133);
    ui->trayPictureLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui->trayPictureLabel->clear();
    ui->trayTextLabel->setAlignment(Qt::AlignHCenter);
    ui->trayTextLabel->clear();

    // The groups are created before the application is shown, because both showApplication() and
    // setTrayType() can reach them through mExposure and mDisplay.
    mExposure = new ExposureGroupWidget(this);
    mDisplay = new DisplayGroupWidget(this);
    mExposure->setSettings(mSettings);
    mDisplay->setSettings(mSettings);
    ui->pageLayout->addWidget(mExposure);
    ui->pageLayout->addWidget(mDisplay);
    ui->pageLayout->addStretch(1);

    if (const Application* application = mSettings->application()) {
        showApplication(*application);
    } else {
        // The record keeps its exposure mode until the user picks one.
        mExposure->showAutomatic(false);
        if (PendrelSettingsAccessorIF* trays = accessor()) {
            // True only if tray 3 is the single calibrated tray; a list with tray 3 and another
            // one does not match.
            if (trays->calibratedTrays() == QList<int>{kNimbraTray})
                setTrayType(kNimbraTray);
        }
    }

    mActivationButtons = new QButtonGroup(this);
    mActivationButtons->setExclusive(true);
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui->noActivationButton),
                                    static_cast<QAbstractButton*>(ui->goodActivationButton),
                                    static_cast<QAbstractButton*>(ui->bestActivationButton)})
        mActivationButtons->addButton(button);
    updateActivationGroup();

    const int colorPosition = mDisplay->fillColors();
    mExposure->setTimeLimit(kLongestExposure);
    mExposure->fillIntensityList();
    mExposure->showExposureTime();
    mDisplay->showSaturation();
    mDisplay->selectColorPosition(colorPosition);
    mExposure->refreshPreviousExposure();
}

ImagingPNVStepWidget::~ImagingPNVStepWidget() = default;

QString ImagingPNVStepWidget::stepTitle() const { return tr("Gel Imaging"); }

void ImagingPNVStepWidget::refreshFromSettings() { mExposure->refreshPreviousExposure(); }

// Null when there is no manager or when the imager's settings are not of the Pendrel kind, since
// the cast then fails.
PendrelSettingsAccessorIF* ImagingPNVStepWidget::accessor() const
{
    ImagerManagerIF* manager = ImagerManagerIF::instance();
    return manager ? dynamic_cast<PendrelSettingsAccessorIF*>(manager->imagerSettings(mSettings->imagerType()))
                   : nullptr;
}

bool ImagingPNVStepWidget::isEditingTrayDefault() const { return mWindow && mWindow->isModalEditing(); }

// The menu is built for this tray and the chosen entry is looked up with it again, so both must
// get the same value.
int ImagingPNVStepWidget::menuTray() const { return isEditingTrayDefault() ? mTrayType : kNoTray; }

QList<ImagingPNVStepWidget::Group> ImagingPNVStepWidget::groupsForTray(int trayType) const
{
    QList<Group> groups;
    PendrelSettingsAccessorIF* imager = accessor();
    if (!imager)
        return groups;
    // The position in this list becomes the group's index and later the first argument of
    // application(), so the order must be kept. Groups with no names stay in the result;
    // createApplicationMenu() passes over them.
    const QStringList names = imager->applicationGroupNames();
    for (int i = 0; i < names.size(); ++i)
        groups.append(Group{names.at(i), i, imager->applicationNames(i, trayType)});
    // The Nimbra tray runs only its own applications.
    if (trayType != kNimbraTray && imager->calibratedTrays() != QList<int>{kNimbraTray})
        groups.append(Group{QStringLiteral("Custom"), -1, imager->customAppNames(trayType)});
    return groups;
}

QMenu* ImagingPNVStepWidget::createApplicationMenu()
{
    auto* menu = new QMenu(this);
    PendrelSettingsAccessorIF* imager = accessor();
    // While a tray's default protocol is edited, only its applications are offered.
    const bool manage = !isEditingTrayDefault() && imager && imager->canManageCustomApplications();
    for (const Group& group : groupsForTray(menuTray())) {
        const bool custom = group.index == -1;
        // An empty group gets no submenu, except the custom one when it can be managed: without
        // that exception a user with no custom application could not reach the manage entry.
        if (group.names.isEmpty() && !(custom && manage))
            continue;
        QMenu* submenu = menu->addMenu(group.name);
        for (int i = 0; i < group.names.size(); ++i) {
            QAction* entry = submenu->addAction(group.names.at(i));
            entry->setProperty("AppGroup", group.index);
            entry->setProperty("App", i);
            connect(entry, &QAction::triggered, this, &ImagingPNVStepWidget::appsMenuTriggered);
        }
        if (custom && manage) {
            if (!group.names.isEmpty())
                submenu->addSeparator();
            QAction* entry = submenu->addAction(tr("Manage Custom Applications"));
            // The pair -1, -1 marks the manage entry. Custom applications also have group -1, but
            // their index starts at 0, so the two cannot be confused.
            entry->setProperty("AppGroup", -1);
            entry->setProperty("App", -1);
            connect(entry, &QAction::triggered, this, &ImagingPNVStepWidget::appsMenuTriggered);
        }
    }
    return menu;
}

void ImagingPNVStepWidget::on_appButton_clicked()
{
    // The page is the menu's parent, so without the unique_ptr each click would leave one more
    // menu alive until the page goes.
    std::unique_ptr<QMenu> menu(createApplicationMenu());
    menu->exec(ui->appButton->mapToGlobal(QPoint(0, 0)));
}

void ImagingPNVStepWidget::appsMenuTriggered()
{
    auto* entry = qobject_cast<QAction*>(sender());
    PendrelSettingsAccessorIF* imager = accessor();
    if (!entry || !imager)
        return;
    const int group = entry->property("AppGroup").toInt();
    int index = entry->property("App").toInt();
    if (group == -1 && index == -1) {
        // The result is the index of a custom application to select, with group still -1; a
        // negative one ends the slot with the record's application unchanged. The accessor is then
        // fetched again instead of reusing the earlier pointer.
        index = imager->manageCustomApplications(this);
        if (index < 0)
            return;
        imager = accessor();
        if (!imager)
            return;
    }
    std::unique_ptr<Application> application(imager->application(group, index, menuTray()));
    // An application that cannot be read leaves the record as it was.
    if (application)
        selectApplication(*application);
}

void ImagingPNVStepWidget::selectApplication(const Application& application)
{
    mSettings->setApplication(application.clone());
    // Reads the application back from the record, so it has to follow setApplication().
    updateActivationGroup();
    showApplication(application);

    const int category = Application::sampleCategory(application.id());
    const std::vector<OstrelNative::Standard> standards = StandardsManager::allStandards();
    if (standards.empty())
        return;
    // The first standard is the fallback. For a protein or nucleic acid category the first
    // standard of that type replaces it; for another category, or with no match, the fallback
    // stays.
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

void ImagingPNVStepWidget::showApplication(const Application& application)
{
    ui->appLabel->setText(application.name());
    const auto* trayApplication = dynamic_cast<const PendrelApplication*>(&application);
    const int tray = trayApplication ? trayApplication->trayType() : kNoTray;
    showTrayPicture(tray);
    ui->trayTextLabel->setText(PendrelApplication::trayTypeName(tray));
    mDisplay->selectColormapName(
        QString::fromStdString(OstrelNative::makeStandardColormap(application.colormap()).name()));
    if (mSettings->exposureMode() == 1) {
        mExposure->showManual();
    } else {
        // This imager has no signal accumulation: anything else is automatic.
        mExposure->showAutomatic(true);
        mExposure->fillIntensityList();
    }
}

void ImagingPNVStepWidget::showTrayPicture(int trayType)
{
    // The picture fits the label's box, so the page keeps its height in the
    // short protocol window whatever the tray.
    const QSize box(156, 133);
    QPixmap picture = PendrelApplication::trayPixmap(trayType, 1);
    // A picture that is too large is scaled down, a smaller one is not enlarged. One of 312 x 200
    // shrinks by 156/312 = 0.5, the smaller of the two ratios, to 156 x 100.
    if (!picture.isNull() && (picture.width() > box.width() || picture.height() > box.height()))
        picture = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ui->trayPictureLabel->setPixmap(picture);
}

void ImagingPNVStepWidget::updateActivationGroup()
{
    const Application* application = mSettings->application();
    const bool activates = application && application->id() == kNimbraGelId;
    ui->activationGroupBox->setVisible(activates);
    if (!activates)
        return;
    // setChecked() does not emit clicked(), so showing the stored state does not run the slots
    // that write it.
    if (!mSettings->enableActivation())
        ui->noActivationButton->setChecked(true);
    else if (mSettings->activationMode() != 0)
        ui->bestActivationButton->setChecked(true);
    else
        ui->goodActivationButton->setChecked(true);
}

void ImagingPNVStepWidget::setTrayType(int trayType)
{
    mTrayType = trayType;
    showTrayPicture(trayType);
    int total = 0;
    // -2 means no group found, as -1 is already the custom group. With group sizes 0, 1, 0 the
    // total is 1 and single is 1, so entry 0 of group 1 is selected; with sizes 1, 1 the total is
    // 2 and nothing is selected.
    int single = -2;
    for (const Group& group : groupsForTray(trayType)) {
        total += group.names.size();
        if (group.names.size() == 1)
            single = group.index;
    }
    PendrelSettingsAccessorIF* imager = accessor();
    if (total != 1 || single == -2 || !imager)
        return;
    std::unique_ptr<Application> application(imager->application(single, 0, trayType));
    if (application)
        selectApplication(*application);
}

// The stored mode stays; updateActivationGroup() and summaryText() look at it only when activation
// is enabled.
void ImagingPNVStepWidget::on_noActivationButton_clicked() { mSettings->setEnableActivation(false); }

void ImagingPNVStepWidget::on_goodActivationButton_clicked()
{
    mSettings->setEnableActivation(true);
    mSettings->setActivationMode(0);
}

void ImagingPNVStepWidget::on_bestActivationButton_clicked()
{
    mSettings->setEnableActivation(true);
    mSettings->setActivationMode(1);
}

// Works on the record alone, so no page is needed. With the activating gel and mode 0 the
// application line is followed by "Gel Activation = Good sensitivity (2.5 min)", then by the
// exposure and display text.
void ImagingPNVStepWidget::summaryText(const ProtocolSettings& settings, QString& text)
{
    const Application* application = settings.application();
    text = tr("Application = ") + (application ? application->name() : tr("Unknown"));
    if (application && application->id() == kNimbraGelId) {
        text += tr("\nGel Activation = ");
        if (!settings.enableActivation())
            text += tr("None");
        else if (settings.activationMode() != 0)
            text += tr("Best sensitivity (5 min)");
        else
            text += tr("Good sensitivity (2.5 min)");
    }
    text += QLatin1Char('\n') + ExposureGroupWidget::summaryText(settings, true) + DisplayGroupWidget::summaryText(settings);
}
