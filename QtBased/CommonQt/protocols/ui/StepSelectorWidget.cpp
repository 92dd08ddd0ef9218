/*
 * Builds the step list once, in the constructor, from the imager type, the settings and the
 * modal-editing state read at that moment. An exclusive button group keyed by step number ties the
 * parts together: clicks leave as stepSelected and stepEnabled with the button id cast back to a
 * step, while selectStep and onStepStateChanged look the button up by the same id to bring its
 * look in line. The row below the list depends on the mode and the imager, so some button members
 * can stay null.
 */
#include "protocols/ui/StepSelectorWidget.h"

#include "protocols/ImagerManagerIF.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/ButtonStyleSheet.h"
#include "protocols/ui/FittingScrollArea.h"
#include "protocols/ui/ImagePushButton.h"
#include "protocols/ui/SelectorPanelPainter.h"
#include "protocols/ui/StepSelectorButton.h"
#include "protocols/ui/TitleWidget.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

// The window must not be null, and its settings and modal-editing state must be in place before
// this runs. Ticks can be updated later through onStepStateChanged, but the set of steps and
// buttons is fixed here.
StepSelectorWidget::StepSelectorWidget(ProtocolWindow* window, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mWindow(window)
{
    const ProtocolSettings& settings = *mWindow->protocolSettings();
    const int imagerType = settings.imagerType();
    const bool hasActivation = ImagerManagerIF::isNimbraImagerType(imagerType);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(newSelectorPanelTitle(tr("Protocol Setup"), this));

    // Only the steps scroll, where the window is lower than they are (a
    // larger desktop font on a laptop screen); the actions below them stay in
    // view. The list is see-through: the panel's background runs on behind it.
    auto* steps = new QWidget(this);
    // The layout has to be on the widget before setWidget below, as QScrollArea does not show a
    // widget whose layout comes later. Labels and buttons can still be added to it afterwards.
    auto* inner = new QVBoxLayout(steps);
    inner->setContentsMargins(7, 10, 3, 0);
    inner->setSpacing(1);
    auto* stepArea = new FittingScrollArea(this);
    stepArea->setObjectName(QStringLiteral("stepListScrollArea"));
    stepArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stepArea->setWidget(steps);
    stepArea->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns background filling on for its widget, so this must follow that
    // call or the list would cover the panel's background.
    steps->setAutoFillBackground(false);
    outer->addWidget(stepArea, 1);

    mGroup = new QButtonGroup(this);
    mGroup->setExclusive(true);
    QFont groupFont = stepButtonFont();
    groupFont.setPointSize(groupFont.pointSize() - 1);
    auto addLabel = [&](const QString& text) {
        auto* label = new QLabel(text, steps);
        label->setFont(groupFont);
        label->setIndent(3);
        inner->addWidget(label);
    };
    // Counts only the numbered steps that are really added. With gel activation, imaging is 2 and
    // output 5; without it, imaging is 1 and output 4.
    int number = 1;
    // The step number becomes the button's group id, which is how a click is mapped back to its
    // step. Box and toggleable are separate settings: the imaging step shows a tick that stays on,
    // and the summary has no box at all.
    auto addButton = [&](int step, const QString& text, const QString& toolTip, bool box, bool toggleable,
                         bool tick) {
        auto* button = new StepSelectorButton(text, steps);
        button->setToolTip(toolTip);
        button->setShowBox(box);
        button->setToggleable(toggleable);
        button->setEnableState(tick);
        mGroup->addButton(button, step);
        inner->addWidget(button);
        if (toggleable)
            connect(button, &StepSelectorButton::enableStateChanged, this, &StepSelectorWidget::enableStateChanged);
    };

    addLabel(tr("Acquisition Settings"));
    if (hasActivation) {
        addButton(ProtocolWindow::StepActivation, tr("%1. Gel Activation").arg(number++),
                  tr("Change the gel activation options"), true, true, settings.enableActivation());
    }
    addButton(ProtocolWindow::StepImaging, tr("%1. Gel Imaging").arg(number++), tr("Set image acquisition options"),
              true, false, true);
    inner->addSpacing(20);
    addLabel(tr("Analyze Image"));
    addButton(ProtocolWindow::StepDetection, tr("%1. Lane And Band Detection").arg(number++),
              tr("Set the band detection sensitivity"), true, true, settings.enableDetection());
    addButton(ProtocolWindow::StepMolecularWeight, tr("%1. Analyze Molecular Weight").arg(number++),
              tr("Select standard type and location"), true, true, settings.enableMwAnalysis());
    inner->addSpacing(20);
    addLabel(tr("Generate Output"));
    addButton(ProtocolWindow::StepOutput, tr("%1. Specify Output").arg(number++), tr("Select output type"), true, true,
              settings.enableReport());
    inner->addSpacing(30);
    addButton(ProtocolWindow::StepSummary, tr("Protocol Summary"), tr("Show the protocol summary"), false, false,
              false);
    inner->addSpacing(10);
    inner->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(7, 0, 3, 10);
    bottom->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // In this branch the run and position buttons are not created and their members stay null, so
    // callers of the getters must check for that.
    if (mWindow->isModalEditing()) {
        auto* box = new QDialogButtonBox(Qt::Horizontal, this);
        QPushButton* save = box->addButton(tr("Save"), QDialogButtonBox::AcceptRole);
        QPushButton* cancel = box->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
        connect(save, &QPushButton::clicked, this, &StepSelectorWidget::saveClicked);
        connect(cancel, &QPushButton::clicked, this, &StepSelectorWidget::cancelClicked);
        bottom->addWidget(box);
    } else {
        auto* buttons = new QVBoxLayout;
        buttons->setContentsMargins(0, 0, 0, 0);
        if (ImagerManagerIF::isTolvarImagerType(imagerType)) {
            mPositionButton = new QPushButton(tr("  Position Gel  "), this);
            mPositionButton->setToolTip(tr("Start Live Mode to position gel"));
            mPositionButton->setFixedHeight(30);
            applyButtonStyleSheet(mPositionButton, QColor(QStringLiteral("#ffff00")),
                                  QColor(QStringLiteral("#ffffdf")));
            connect(mPositionButton, &QPushButton::clicked, this, &StepSelectorWidget::posClicked);
            buttons->addWidget(mPositionButton);
            buttons->addSpacing(15);
        }
        mRunButton = new QPushButton(tr("  Run Protocol  "), this);
        mRunButton->setToolTip(tr("Execute the protocol"));
        mRunButton->setFixedHeight(30);
        applyButtonStyleSheet(mRunButton, QColor(QStringLiteral("#00ff00")), QColor(QStringLiteral("#9fff9f")));
        connect(mRunButton, &QPushButton::clicked, this, &StepSelectorWidget::runClicked);
        buttons->addWidget(mRunButton);
        mImageRunButton = new ImagePushButton(QPixmap(QStringLiteral(":/commonQt/GreenButton.png")), this);
        mImageRunButton->setObjectName(QStringLiteral("BigFatGreenButton"));
        mImageRunButton->setToolTip(tr("Execute the protocol"));
        connect(mImageRunButton, &QAbstractButton::clicked, this, &StepSelectorWidget::runClicked);
        buttons->addWidget(mImageRunButton);
        // Both run buttons now exist and emit the same runClicked. The text button shows first,
        // until setDefaultProtocolMode swaps the two.
        mImageRunButton->hide();
        bottom->addLayout(buttons);
    }
    bottom->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    outer->addLayout(bottom);

    connect(mGroup, QOverload<int>::of(&QButtonGroup::buttonClicked), this, &StepSelectorWidget::buttonClicked);
}

StepSelectorWidget::~StepSelectorWidget() = default;

StepSelectorButton* StepSelectorWidget::stepButton(int step) const
{
    return qobject_cast<StepSelectorButton*>(mGroup->button(step));
}

void StepSelectorWidget::setDefaultProtocolMode(bool on)
{
    // The two run buttons are created together, so this one test covers both.
    if (!mRunButton)
        return;
    mRunButton->setVisible(!on);
    mImageRunButton->setVisible(on);
}

// setChecked unchecks the previous button through the exclusive group but is not a click, so no
// stepSelected goes out and a caller reacting to that signal cannot loop. A step without a button
// is ignored.
void StepSelectorWidget::selectStep(ProtocolWindow::EProtocolStep step)
{
    if (QAbstractButton* button = mGroup->button(step))
        button->setChecked(true);
}

// Sets the tick silently, so a state reported from outside is not sent back as stepEnabled.
void StepSelectorWidget::onStepStateChanged(ProtocolWindow::EProtocolStep step, bool enabled)
{
    if (StepSelectorButton* button = stepButton(step))
        button->setEnableState(enabled);
}

void StepSelectorWidget::buttonClicked(int id)
{
    emit stepSelected(static_cast<ProtocolWindow::EProtocolStep>(id));
}

// Connected for toggleable buttons only. The click on the box that leads here also selects the
// step, after the tick has changed.
void StepSelectorWidget::enableStateChanged(int id, bool enabled)
{
    emit stepEnabled(static_cast<ProtocolWindow::EProtocolStep>(id), enabled);
}

// The mode is asked from the window at each paint and not kept here, so a new mode shows in the
// background once the panel is repainted.
void StepSelectorWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintSelectorPanel(painter, rect(), mWindow->isDefaultProtocolMode());
}
