/*
 * Pairs a radio button with a read-only colour bar of the same colormap and turns a click on
 * either into one colormapSelected signal carrying the row's id.
 */
#include "views/ImageColormapButton.h"

#include "image/ImageTransform.h"
#include "views/DistributionColormapWidget.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QRadioButton>

ImageColormapButton::ImageColormapButton(OstrelNative::ImageColormapGenerator::EStandardColormap id, QWidget* parent,
                                         QButtonGroup* group)
    : QWidget(parent), mId(id)
{
    const OstrelNative::ImageColormap colormap = OstrelNative::makeStandardColormap(id);

    mRadioButton = new QRadioButton(QString::fromStdString(colormap.name()), this);
    mRadioButton->setAutoExclusive(true);
    mRadioButton->setMinimumWidth(100);
    // Auto-exclusion works only among buttons with the same parent, and each row is its own
    // parent; the shared group is what keeps a single row checked.
    if (group)
        group->addButton(mRadioButton);
    // clicked, unlike toggled, is not emitted by setChecked(), so checking a row from code selects
    // nothing by itself.
    connect(mRadioButton, &QRadioButton::clicked, this, &ImageColormapButton::onRadioButtonClicked);

    // The whole 16-bit range through a neutral transform: the bar shows the map itself.
    OstrelNative::ImageTransform neutral(65535);
    OstrelNative::ImageTransformParameters flat;
    flat.lowFraction = 0.0f;
    flat.highFraction = 1.0f;
    flat.gamma = 1.0;
    flat.invert = false;
    neutral.setParameters(flat);
    mColourBar = new DistributionColormapWidget(this, true);
    // The bar copies the colormap and the transform, so both locals may end with the constructor.
    mColourBar->setColormap(&colormap);
    mColourBar->setTransform(&neutral);
    mColourBar->maxValue = 65535;
    mColourBar->setMinimumWidth(mColourBar->sizeHint().width());
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setVerticalStretch(1);
    mColourBar->setSizePolicy(policy);
    connect(mColourBar, &DistributionColormapWidget::clicked, this, &ImageColormapButton::onColormapClicked);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mRadioButton);
    layout->addWidget(mColourBar);
}

void ImageColormapButton::onRadioButtonClicked(bool checked)
{
    if (checked)
        emit colormapSelected(mId);
}

// setChecked() does not reach onRadioButtonClicked, so the signal is emitted here, once per press.
void ImageColormapButton::onColormapClicked()
{
    mRadioButton->setChecked(true);
    emit colormapSelected(mId);
}
