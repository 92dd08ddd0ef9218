/*
 * Builds the labels of one tray and refreshes them from the imager's calibration state. The
 * constructor only creates and names them, so they stay blank until update runs.
 */
#include "wizards/TraySummaryWidgets.h"

#include "imagers/PendrelImager.h"

#include <QLabel>

// The labels belong to parent, while this object gets no parent itself; update must not run once
// parent has deleted them.
TraySummaryWidgets::TraySummaryWidgets(int tray, QWidget* parent)
    : trayType(tray), iconLabel(new QLabel(parent)), nameLabel(new QLabel(parent)), summaryLabel(new QLabel(parent))
{
    const QString key = QString::fromStdString(PendrelApplication::trayTypeKey(tray));
    iconLabel->setObjectName(QStringLiteral("%1:trayIconLabel").arg(key));
    nameLabel->setObjectName(QStringLiteral("%1:trayNameLabel").arg(key));
    summaryLabel->setObjectName(QStringLiteral("%1:traySummaryLabel").arg(key));
}

void TraySummaryWidgets::update(PendrelImager* imager)
{
    const bool initialized = imager->isTrayCalibrated(trayType);
    nameLabel->setText(PendrelApplication::trayTypeName(trayType));
    nameLabel->setEnabled(initialized);
    iconLabel->setPixmap(PendrelApplication::trayPixmap(trayType, 0));
    iconLabel->setEnabled(initialized);
    // An uninitialised tray gets an empty text here, so this label needs no greying.
    summaryLabel->setText(initialized ? tr("ready to use") : QString());
    summaryLabel->setEnabled(true);
}
