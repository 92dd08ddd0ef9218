/*
 * Builds the tray, imager and read-out areas once and then refills them as the program reports
 * changes. Names and the current default imager come from the StatusBarImagers object, so
 * setImagers belongs before the setters that show names; without it those texts are empty. A new
 * status replaces the icon and stops or starts the blinking, which timerEvent carries on. A choice
 * in the imager menu goes only to the StatusBarImagers object; the bar itself changes when
 * setDefaultImager is called on it.
 */
#include "widgets/StatusBar.h"

#include "widgets/StatusBarWidget.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QTimerEvent>

StatusBarImagers::~StatusBarImagers() = default;

namespace {

QLabel* readoutLabel(const QString& widest, Qt::Alignment alignment, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(alignment | Qt::AlignVCenter);
    // The sample text is only measured in the label's font, not shown. Readings no wider than it
    // leave the neighbouring labels in place.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(widest));
    return label;
}

} // namespace

StatusBar::StatusBar(QWidget* mainWindow) : QStatusBar(mainWindow)
{
    // Without the MinimumExpanding policy this area's minimum width follows each new text, down as
    // well as up; the imager area below only grows.
    mTrayWidget = new StatusBarWidget(false, QSizePolicy::Preferred, this);
    mTrayWidget->setObjectName(QStringLiteral("TrayStatusLabel"));
    mTrayWidget->setMinimumWidth(0);
    mTrayWidget->setContentsMargins(0, 0, 0, 0);
    insertPermanentWidget(0, mTrayWidget);

    mImagerWidget = new StatusBarWidget(true, QSizePolicy::MinimumExpanding, this);
    mImagerWidget->setObjectName(QStringLiteral("ImagerStatusLabel"));
    mImagerWidget->setContentsMargins(0, 0, 0, 0);
    connect(mImagerWidget, &StatusBarWidget::clicked, this, &StatusBar::onImagerStatusClicked);
    insertPermanentWidget(1, mImagerWidget);

    auto* readout = new QWidget(this);
    auto* layout = new QHBoxLayout(readout);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mXLabel = readoutLabel(QStringLiteral("DDDDDP"), Qt::AlignLeft, readout);
    mYLabel = readoutLabel(QStringLiteral("DDDDDP"), Qt::AlignLeft, readout);
    mValueLabel = readoutLabel(QStringLiteral("DDDDD UU"), Qt::AlignRight, readout);
    layout->addWidget(new QLabel(tr("X:"), readout));
    layout->addWidget(mXLabel);
    layout->addWidget(new QLabel(tr("Y:"), readout));
    layout->addWidget(mYLabel);
    layout->addWidget(new QLabel(tr("Value:"), readout));
    layout->addWidget(mValueLabel);
    insertPermanentWidget(2, readout);
}

StatusBar::~StatusBar() = default;

void StatusBar::setImagers(StatusBarImagers* imagers)
{
    mImagers = imagers;
    // The width reserved here lasts because the imager area's setText never lowers its minimum.
    // Passing null leaves the width as it was.
    if (mImagers)
        mImagerWidget->setMinimumWidth(mImagerWidget->statusAreaSize(mImagers->supportedImagerTypeNames()).width());
}

QString StatusBar::imagerStatusIconPath(int status)
{
    switch (status) {
    case NotReady:
        return QStringLiteral(":/commonQt/ImagerNotReadyIcon.png");
    case Ready:
        return QStringLiteral(":/commonQt/ImagerReadyIcon.png");
    case Busy:
        return QStringLiteral(":/commonQt/ImagerBusyIcon.png");
    case Error:
        return QStringLiteral(":/commonQt/ImagerErrorIcon.png");
    // An unknown status gives an empty path, which the callers turn into an empty icon.
    default:
        return QString();
    }
}

QString StatusBar::trayIconPath(int trayType)
{
    switch (trayType) {
    case 0:
        return QStringLiteral(":/commonQt/UVTrayStatusIcon.png");
    case 1:
        return QStringLiteral(":/commonQt/WhiteTrayStatusIcon.png");
    case 2:
        return QStringLiteral(":/commonQt/BlueTrayStatusIcon.png");
    case 3:
        return QStringLiteral(":/commonQt/NMTrayStatusIcon.png");
    default:
        return QString();
    }
}

void StatusBar::setDefaultImager(int imagerType, int status)
{
    mImagerWidget->setText(mImagers ? mImagers->imagerTypeName(imagerType) : QString());
    setImagerStatus(status);
    // Goes by the imager type alone, while setTrayStatus also asks whether a tray is present, so
    // the later of the two calls decides.
    mTrayWidget->setVisible(imagerType == kCompactTrayImager);
}

void StatusBar::setImagerStatus(int status)
{
    // Stopped on every change, so a second Busy cannot leave two timers running and no late tick
    // can paint a busy icon over the new status.
    if (mBlinkTimer != 0) {
        killTimer(mBlinkTimer);
        mBlinkTimer = 0;
    }
    const QString path = imagerStatusIconPath(status);
    mImagerWidget->setIcon(path.isEmpty() ? QIcon() : QIcon(path));
    switch (status) {
    case NotReady:
        mImagerWidget->setToolTip(tr("Imager not ready"));
        break;
    case Ready:
        mImagerWidget->setToolTip(tr("Imager ready"));
        break;
    case Busy:
        mImagerWidget->setToolTip(tr("Imager busy"));
        // The coloured icon has just been set, so the first tick, after 800 ms, must show the grey
        // one; the coloured one returns at 1600 ms.
        mBlinkGrey = true;
        mBlinkTimer = startTimer(kBlinkMilliseconds);
        break;
    case Error:
        mImagerWidget->setToolTip(tr("Imager error"));
        break;
    default:
        break;
    }
}

void StatusBar::setTrayStatus(bool trayPresent, int trayType, const QString& defaultProtocolName)
{
    bool visible = mImagers && mImagers->defaultImagerType() == kCompactTrayImager;
    const QString icon = trayIconPath(trayType);
    if (!trayPresent || icon.isEmpty()) {
        // Text and icon are cleared as well as hidden, so that a later setDefaultImager, which may
        // show the area again, does not bring back the previous tray.
        visible = false;
        mTrayWidget->setText(QString());
        mTrayWidget->setIcon(QIcon());
    } else {
        const QString trayName = mImagers ? mImagers->trayTypeName(trayType) : QString();
        const QString protocol =
            defaultProtocolName.isEmpty() ? QString() : tr(" - %1 (default)").arg(defaultProtocolName);
        // Both values go in with one arg call, so a "%2" inside a tray name is not taken for a
        // placeholder. Tray "A" with protocol "B" reads "A - B (default)" in the untranslated
        // text.
        mTrayWidget->setText(QStringLiteral("%1%2").arg(trayName, protocol));
        mTrayWidget->setIcon(QIcon(icon));
    }
    mTrayWidget->setVisible(visible);
}

void StatusBar::onImagerStatusClicked(QPoint globalPosition)
{
    if (!mImagers)
        return;
    QMenu menu(this);
    for (const StatusBarImagers::Entry& entry : mImagers->imagerEntries()) {
        const QString path = imagerStatusIconPath(entry.status);
        QAction* action = menu.addAction(path.isEmpty() ? QIcon() : QIcon(path), entry.name);
        // The type travels with the action, so the choice does not depend on an entry's name or
        // place in the menu.
        action->setProperty("ImagerType", entry.type);
    }
    // exec waits for the user and returns null when the menu is dismissed, which leaves the
    // default imager unchanged.
    if (QAction* chosen = menu.exec(globalPosition))
        mImagers->setDefaultImager(chosen->property("ImagerType").toInt());
}

void StatusBar::showMousePosition(int x, int y, const QString& value)
{
    // Padded with spaces to four characters: 7 becomes "   7", while 12345 is shown whole.
    mXLabel->setText(QStringLiteral("%1").arg(x, 4));
    mYLabel->setText(QStringLiteral("%1").arg(y, 4));
    mValueLabel->setText(value);
}

void StatusBar::clearMousePosition()
{
    mXLabel->clear();
    mYLabel->clear();
    mValueLabel->clear();
}

void StatusBar::timerEvent(QTimerEvent* event)
{
    // Timers the base class may have started are passed on. While nothing blinks mBlinkTimer is 0,
    // which no running timer has as its id.
    if (event->timerId() != mBlinkTimer) {
        QStatusBar::timerEvent(event);
        return;
    }
    mImagerWidget->setIcon(QIcon(mBlinkGrey ? QStringLiteral(":/commonQt/ImagerBusyBWIcon.png")
                                            : QStringLiteral(":/commonQt/ImagerBusyIcon.png")));
    mBlinkGrey = !mBlinkGrey;
}
