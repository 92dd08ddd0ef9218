/*
 * Shows the panel for positioning a sample before a run, with a button to go on and check boxes
 * for the grid and the white light. The button and the light act on the hood found through the
 * protocol window at each click, and do nothing when there is none. The grid goes to the window
 * itself and its state is saved. The two setters change the boxes from outside without triggering
 * any of this.
 */
#include "protocols/ui/PositionControlWidget.h"

#include "protocols/Imager.h"
#include "protocols/ImagerManagerIF.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/TolvarSettingsAccessorIF.h"
#include "protocols/ui/ButtonStyleSheet.h"
#include "protocols/ui/ProtocolWindow.h"
#include "settings/FKSettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

TolvarSettingsAccessorIF* hoodOf(ProtocolWindow* window)
{
    // The window and imager type are tested before the imager is used, and the final cast can
    // still give null, so callers check the result.
    if (!window || !ImagerManagerIF::isTolvarImagerType(window->protocolSettings()->imagerType()) ||
        !window->imager())
        return nullptr;
    return dynamic_cast<TolvarSettingsAccessorIF*>(window->imager()->settingsAccessor());
}

} // namespace

PositionControlWidget::PositionControlWidget(ProtocolWindow* window, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mWindow(window)
{
    mRun = new QPushButton(tr("Run Protocol"), this);
    mRun->setFixedSize(100, 40);
    applyButtonStyleSheet(mRun, QColor(QStringLiteral("#9fff9f")), QColor(QStringLiteral("#00ff00")));
    mGrid = new QCheckBox(tr("Show alignment grid"), this);
    mGrid->setChecked(true);
    mLight = new QCheckBox(tr("Turn on white light"), this);
    mLight->setChecked(true);
    // Hidden explicitly, so showing the panel does not bring it up; it needs its own show().
    mLight->hide();
    auto* instructions = new QLabel(tr("Position your sample and adjust the imaging area if needed. Press the 'Run "
                                       "Protocol' button when finished to execute the protocol."),
                                    this);
    instructions->setWordWrap(true);
    QFont bold = instructions->font();
    bold.setBold(true);
    instructions->setFont(bold);
    instructions->setMaximumWidth(200);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The expanding spacers here and at the end share the spare height, keeping the contents
    // centred.
    layout->addItem(new QSpacerItem(5, 5, QSizePolicy::Minimum, QSizePolicy::Expanding));
    layout->addWidget(instructions);
    layout->addSpacing(5);
    layout->addWidget(mGrid);
    layout->addWidget(mLight);
    layout->addSpacing(20);
    auto* row = new QHBoxLayout;
    row->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(mRun);
    row->addItem(new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(row);
    layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(mRun, &QPushButton::clicked, this, &PositionControlWidget::continueRun);
    connect(mGrid, &QCheckBox::clicked, this, &PositionControlWidget::gridClicked);
    connect(mLight, &QCheckBox::clicked, this, &PositionControlWidget::lightClicked);
}

PositionControlWidget::~PositionControlWidget() = default;

void PositionControlWidget::setLightChecked(bool on)
{
    // The slot is bound to clicked(), which setChecked() does not emit; the blocker also holds
    // back toggled() from any other listener.
    const QSignalBlocker blocker(mLight);
    mLight->setChecked(on);
}

void PositionControlWidget::setGridChecked(bool on)
{
    const QSignalBlocker blocker(mGrid);
    mGrid->setChecked(on);
}

void PositionControlWidget::continueRun()
{
    if (TolvarSettingsAccessorIF* hood = hoodOf(mWindow))
        hood->requestContinue();
}

void PositionControlWidget::gridClicked()
{
    if (mWindow)
        mWindow->drawAlignmentGrid(mGrid->isChecked());
    // Saved even without a window, so the choice is kept either way.
    FKSettings().setShowAlignmentGrid(mGrid->isChecked());
}

void PositionControlWidget::lightClicked()
{
    if (TolvarSettingsAccessorIF* hood = hoodOf(mWindow))
        hood->setWhiteLightOn(mLight->isChecked());
}
