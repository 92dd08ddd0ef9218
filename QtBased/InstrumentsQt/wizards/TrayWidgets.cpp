/*
 * Shows one tray's default protocol state and passes button clicks on as signals. The constructor
 * creates and wires the widgets without any text; update fills them from the imager and has to be
 * called again whenever the tray's calibration or default protocol changes. Clicks change nothing
 * here: the receiver of the signals does the work.
 */
#include "wizards/TrayWidgets.h"

#include "imagers/PendrelImager.h"
#include "protocols/ProtocolSettings.h"

#include <QLabel>
#include <QPushButton>

// The widgets are children of parent, not of this object, which is itself created without a
// parent.
TrayWidgets::TrayWidgets(PendrelApplication::ETrayType tray, QWidget* parent)
    : trayType(tray)
    , iconLabel(new QLabel(parent))
    , nameLabel(new QLabel(parent))
    , appNameLabel(new QLabel(parent))
    , browseButton(new QPushButton(parent))
    , createEditButton(new QPushButton(parent))
{
    const QString key = QString::fromStdString(PendrelApplication::trayTypeKey(tray));
    iconLabel->setObjectName(QStringLiteral("%1:trayIconLabel").arg(key));
    nameLabel->setObjectName(QStringLiteral("%1:trayNameLabel").arg(key));
    appNameLabel->setObjectName(QStringLiteral("%1:trayAppNameLabel").arg(key));
    createEditButton->setObjectName(QStringLiteral("%1:trayCreateButton").arg(key));
    browseButton->setObjectName(QStringLiteral("%1:trayBrowseButton").arg(key));
    // Connected by hand, since the object names carry the tray's key and so do not match the slot
    // names.
    connect(browseButton, &QPushButton::clicked, this, &TrayWidgets::on_selectButton_clicked);
    connect(createEditButton, &QPushButton::clicked, this, &TrayWidgets::on_createEditButton_clicked);
}

void TrayWidgets::update(PendrelImager* imager)
{
    const bool calibrated = imager->isTrayCalibrated(trayType);
    const bool hasDefault = imager->hasDefaultProtocol(trayType);
    nameLabel->setText(PendrelApplication::trayTypeName(trayType));
    nameLabel->setEnabled(calibrated);
    iconLabel->setPixmap(PendrelApplication::trayPixmap(trayType, 0));
    iconLabel->setEnabled(calibrated);

    QString application = tr("<none assigned>");
    // Calibration is tested first: an uncalibrated tray shows the insert hint even if a default
    // protocol exists, and that protocol is not read.
    if (!calibrated) {
        application = tr("<insert tray to activate>");
    } else if (hasDefault) {
        // A stored protocol that cannot be read or carries no tray
        // application names none; the user can assign another.
        try {
            const ProtocolSettings protocol = imager->defaultProtocol(trayType);
            // The application is reached through the local protocol, so its name is copied out
            // before that goes out of scope.
            if (const auto* tray = dynamic_cast<const PendrelApplication*>(protocol.application()))
                application = tray->name();
        } catch (...) {
        }
    }
    appNameLabel->setText(application);
    appNameLabel->setEnabled(hasDefault);

    // The caption follows the presence of a default protocol, not whether it could be read: an
    // unreadable one still offers "View/Edit".
    createEditButton->setText(hasDefault ? tr("View/Edit") : tr("Create"));
    createEditButton->setEnabled(calibrated);
    browseButton->setText(tr("Browse"));
    browseButton->setEnabled(calibrated);
}

void TrayWidgets::on_selectButton_clicked()
{
    // The tray type goes along so that one receiver can serve several rows.
    emit onSelectButtonPress(trayType);
}

void TrayWidgets::on_createEditButton_clicked()
{
    emit onCreateEditButtonPress(trayType);
}
