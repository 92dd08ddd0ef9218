/*
 * Builds a column with one push button and a set of icon buttons taken from a table, and turns
 * clicks on them into two signals. The table index serves as the id throughout: the constructor
 * registers it with the button group, the group hands it back on a click, and the caption and
 * button lookups take it too. Icon size and spacing are picked once, during construction, from the
 * primary screen's work area, so a later change of screen leaves them as they are.
 */
#include "toolboxes/ToolBoxSelectorWidget.h"

#include "toolboxes/ToolBoxStyles.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct ToolEntry
{
    const char* caption;
    const char* objectName;
    const char* icon;
};

// The position of a row is its id, so reordering rows changes what toolSeleced reports. The macro
// only marks a caption for translation and stores the source text; the constructor translates it,
// and must use the same "ToolBoxDock" context to find it.
const ToolEntry kTools[ToolBoxSelectorWidget::ToolCount] = {
    {QT_TRANSLATE_NOOP("ToolBoxDock", "Image Tools"), "ToolBoxImageToolsButton", ":/commonQt/ImageTools.png"},
    {QT_TRANSLATE_NOOP("ToolBoxDock", "Lane and Bands"), "ToolBoxLandBandToolsButton", ":/commonQt/LaneBandTools.png"},
    {QT_TRANSLATE_NOOP("ToolBoxDock", "MW Analysis Tools"), "ToolBoxMWToolsButton", ":/commonQt/MolecularWeight.png"},
    {QT_TRANSLATE_NOOP("ToolBoxDock", "Quantity Tools"), "ToolBoxQuantityToolsButton", ":/commonQt/Quantity.png"},
    {QT_TRANSLATE_NOOP("ToolBoxDock", "Annotation Tools"), "ToolBoxAnnotationToolsButton", ":/commonQt/Annotations.png"},
    {QT_TRANSLATE_NOOP("ToolBoxDock", "Volume Tools"), "ToolBoxVolumeToolsButton", ":/commonQt/Volumes.png"},
};

QSpacerItem* sideSpacer()
{
    // The layout that receives the item owns it, so a new one is made per call.
    return new QSpacerItem(5, 5, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// A row with the widget centred between two spacers.
QHBoxLayout* centredRow(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->addItem(sideSpacer());
    row->addWidget(widget);
    row->addItem(sideSpacer());
    return row;
}

int availableScreenHeight()
{
    // Without a screen the fallback of 900 selects the large sizes, because the size functions
    // test for less than 900.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().height() : 900;
}

} // namespace

const char* ToolBoxSelectorWidget::toolCaption(int id)
{
    // An id such as -1 or 6 gives an empty string, not null.
    return id >= 0 && id < ToolCount ? kTools[id].caption : "";
}

int ToolBoxSelectorWidget::iconSizeFor(int availableHeight)
{
    // The limit itself counts as large: 899 gives 55, 900 gives 80.
    return availableHeight < 900 ? 55 : 80;
}

int ToolBoxSelectorWidget::captionSpacingFor(int availableHeight)
{
    return availableHeight < 900 ? 10 : 20;
}

ToolBoxSelectorWidget::ToolBoxSelectorWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout;
    layout->setSpacing(2);
    outer->addStretch();
    outer->addLayout(layout);
    outer->addStretch();
    mGroup = new QButtonGroup(this);

    const int height = availableScreenHeight();
    const int iconEdge = iconSizeFor(height);
    const int captionSpacing = captionSpacingFor(height);

    mAutoAnalysisButton = new QPushButton(this);
    mAutoAnalysisButton->setObjectName(QStringLiteral("ToolBoxAutoAnalysis"));
    mAutoAnalysisButton->setIcon(QIcon(QStringLiteral(":/commonQt/Wand.png")));
    mAutoAnalysisButton->setText(tr("Auto-Analysis"));
    mAutoAnalysisButton->setToolTip(tr("Automatically detect lanes and bands and calculate molecular weight"));
    layout->addLayout(centredRow(mAutoAnalysisButton));
    layout->addSpacing(15);

    for (int id = 0; id < ToolCount; ++id) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(kTools[id].objectName));
        button->setIcon(QIcon(QLatin1String(kTools[id].icon)));
        button->setIconSize(QSize(iconEdge, iconEdge));
        applySelectorButtonStyle(button);
        // The id is passed explicitly because the group would otherwise assign negative ids of its
        // own, which would not match the table.
        mGroup->addButton(button, id);
        layout->addLayout(centredRow(button));

        auto* caption = new QLabel(QStringLiteral("%1").arg(QCoreApplication::translate("ToolBoxDock", kTools[id].caption)), this);
        layout->addLayout(centredRow(caption));
        layout->addSpacing(captionSpacing);
    }

    connect(mGroup, &QButtonGroup::idClicked, this, &ToolBoxSelectorWidget::toolSeleced);
    connect(mAutoAnalysisButton, &QPushButton::clicked, this, &ToolBoxSelectorWidget::autoAnalysisClicked);
}

QToolButton* ToolBoxSelectorWidget::toolButton(int id) const
{
    // An unknown id gives null, since the group finds no button and the cast passes null on.
    return qobject_cast<QToolButton*>(mGroup->button(id));
}
