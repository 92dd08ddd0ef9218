/*
 * Lays out a numbered title and an empty value label for each step, and fills the labels from the
 * static summary functions of the page classes. The imager type fixes the rows at construction,
 * while refreshSummary only rewrites their text from the record. ProtocolStepsStack calls it each
 * time it switches to the summary.
 */
#include "protocols/ui/ProtocolSummaryWidget.h"

#include "protocols/ImagerManagerIF.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/ActivationStepWidget.h"
#include "protocols/ui/FeatureStepWidget.h"
#include "protocols/ui/ImagingKQStepWidget.h"
#include "protocols/ui/ImagingNMStepWidget.h"
#include "protocols/ui/ImagingPNVStepWidget.h"
#include "protocols/ui/ReportStepWidget.h"
#include "protocols/ui/StandardsStepWidget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Sets the italics on every call, on or off, so that a step switched on again loses the slant of
// its disabled state.
void showLine(QLabel* label, const QString& text, bool switchedOff)
{
    label->setText(text);
    QFont font = label->font();
    font.setItalic(switchedOff);
    label->setFont(font);
}
}

ProtocolSummaryWidget::ProtocolSummaryWidget(ProtocolSettings* settings, int step, QWidget* parent,
                                             Qt::WindowFlags flags)
    : ProtocolStepWidget(settings, step, parent, flags)
{
    auto* grid = new QGridLayout;
    grid->setSpacing(20);
    int row = 0;
    // The row counter is captured by reference and also numbers the titles: imaging reads "2."
    // below an activation line and "1." without one. The order of the calls must therefore match
    // the page numbers given in ProtocolStepsStack.
    auto addLine = [&](const QString& title) {
        auto* titleLabel = new QLabel(tr("%1. %2").arg(row + 1).arg(title), this);
        QFont font = titleLabel->font();
        font.setWeight(75);
        titleLabel->setFont(font);
        auto* value = new QLabel(this);
        grid->addWidget(titleLabel, row, 0, Qt::AlignTop);
        grid->addWidget(value, row, 1);
        ++row;
        return value;
    };
    // For other imagers the pointer stays null, which is what refreshSummary tests before it
    // writes the line.
    if (ImagerManagerIF::isNimbraImagerType(mSettings->imagerType()))
        mActivation = addLine(tr("Activation:"));
    mImaging = addLine(tr("Imaging:"));
    mDetection = addLine(tr("Detection:"));
    mMolecularWeight = addLine(tr("Mol. Wt.\n    Analysis:"));
    mOutput = addLine(tr("Output:"));

    // The two expanding spacers take up the spare width and height, so the grid keeps to the top
    // left corner.
    auto* across = new QHBoxLayout;
    across->addLayout(grid);
    across->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* down = new QVBoxLayout(this);
    down->addLayout(across);
    down->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

ProtocolSummaryWidget::~ProtocolSummaryWidget() = default;

QString ProtocolSummaryWidget::stepTitle() const
{
    return tr("Protocol Summary");
}

void ProtocolSummaryWidget::refreshSummary()
{
    QString text;
    bool switchedOff = false;
    if (mActivation) {
        ActivationStepWidget::summaryText(*mSettings, text, switchedOff);
        showLine(mActivation, text, switchedOff);
    }

    // Without this, an imager that matches none of the branches below would show the activation
    // text on its imaging line.
    text.clear();
    // Each imager's page writes its own imaging paragraph; an imager whose page
    // does not write one leaves the line empty.
    if (ImagerManagerIF::isNimbraImagerType(mSettings->imagerType()))
        ImagingNMStepWidget::summaryText(*mSettings, text);
    else if (ImagerManagerIF::isTolvarImagerType(mSettings->imagerType()))
        ImagingKQStepWidget::summaryText(*mSettings, text);
    else if (mSettings->imagerType() == ImagerManagerIF::PendrelImagerType)
        ImagingPNVStepWidget::summaryText(*mSettings, text);
    // Imaging cannot be switched off, so its line is never set in italics.
    showLine(mImaging, text, false);

    text.clear();
    FeatureStepWidget::summaryText(*mSettings, text, switchedOff);
    showLine(mDetection, text, switchedOff);
    text.clear();
    StandardsStepWidget::summaryText(*mSettings, text, switchedOff);
    showLine(mMolecularWeight, text, switchedOff);
    text.clear();
    ReportStepWidget::summaryText(*mSettings, text, switchedOff);
    showLine(mOutput, text, switchedOff);
}
