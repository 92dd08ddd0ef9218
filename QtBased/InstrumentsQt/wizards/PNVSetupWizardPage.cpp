/*
 * Gives the wizard's pages their shared behaviour: button texts, label sizes and the way errors
 * reach the wizard. A page notes its wishes for Next and Back in mSkipMode and mBackEnabled, and
 * setActive(true) applies them to the wizard's buttons, which the pages share. The label helpers
 * work on fixed sizes, so fonts are enlarged first and labels fitted afterwards.
 */
#include "wizards/PNVSetupWizardPage.h"

#include "system/Exception.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QVariant>
#include <QWizard>

PNVSetupWizardPage::PNVSetupWizardPage(PendrelImager* imager, QWidget* parent) : QWizardPage(parent), mImager(imager)
{
}

PNVSetupWizardPage::~PNVSetupWizardPage() = default;

bool PNVSetupWizardPage::isMacStyle() const
{
    // wizard() is null until the page has been added to one, so a page's constructor gets false
    // here.
    return wizard() && wizard()->wizardStyle() == QWizard::MacStyle;
}

void PNVSetupWizardPage::initializePage()
{
    if (isMacStyle())
        setPixmap(QWizard::BackgroundPixmap, QPixmap(instrumentPixmapPath()));
}

void PNVSetupWizardPage::setActive(bool active)
{
    // Nothing to undo on leaving: the page that becomes current sets Next and Back for itself.
    if (!active)
        return;
    updateNextButtonText();
    updateBackButton();
}

// This and the next two are the answers of a page without a long operation, which lets the wizard
// end at once. The wizard's prepareToClose() asks them in this order, so a page that runs an
// operation has to override them to match each other.
bool PNVSetupWizardPage::canLeave()
{
    return true;
}

void PNVSetupWizardPage::cancelOperation()
{
}

bool PNVSetupWizardPage::isBusy() const
{
    return false;
}

void PNVSetupWizardPage::updateBackButton()
{
    QWizard* owner = wizard();
    if (!owner)
        return;
    // The wizard would show its Back button on every page but the first;
    // these pages decide themselves, so it is in the layout only when allowed.
    // QWizard does not tell its layout back; the wizard notes it in a property.
    const char* const backInLayout = "backButtonInLayout";
    // A property never set reads as false, which matches the layout without Back that the wizard
    // starts with.
    if (owner->property(backInLayout).toBool() != mBackEnabled) {
        // Cancel is hidden on the last step, and a new layout may show it again, so its state is
        // read first and put back afterwards.
        const bool cancelShown = owner->button(QWizard::CancelButton)->isVisibleTo(owner);
        QList<QWizard::WizardButton> layout{QWizard::Stretch};
        if (mBackEnabled)
            layout << QWizard::BackButton;
        layout << QWizard::NextButton << QWizard::FinishButton << QWizard::CancelButton;
        owner->setButtonLayout(layout);
        owner->setProperty(backInLayout, mBackEnabled);
        owner->button(QWizard::CancelButton)->setVisible(cancelShown);
    }
    owner->button(QWizard::BackButton)->setVisible(mBackEnabled);
    owner->button(QWizard::BackButton)->setEnabled(mBackEnabled);
}

void PNVSetupWizardPage::updateNextButtonText()
{
    QString text;
    if (mSkipMode)
        text = tr("Skip");
    else
        text = isMacStyle() ? tr("Continue") : tr("Next >");
    // The page's own text lasts when the wizard redoes its buttons; the direct call below changes
    // the button on view at once.
    setButtonText(QWizard::NextButton, text);
    if (QWizard* owner = wizard())
        owner->button(QWizard::NextButton)->setText(text);
}

void PNVSetupWizardPage::setSkipMode(bool skip)
{
    mSkipMode = skip;
    // A page not on view only notes the mode, since the button belongs to the page being shown;
    // setActive() applies it later.
    if (isVisible())
        updateNextButtonText();
}

void PNVSetupWizardPage::setBackEnabled(bool enabled)
{
    mBackEnabled = enabled;
    if (isVisible())
        updateBackButton();
}

QString PNVSetupWizardPage::instrumentPixmapPath() const
{
    return isMacStyle() ? QStringLiteral(":/instQt/PendrelMac.png") : QStringLiteral(":/instQt/Pendrel.png");
}

void PNVSetupWizardPage::enlargeLabelFonts()
{
    for (QLabel* label : findChildren<QLabel*>()) {
        QFont font = label->font();
        // A font set in pixels reports a point size of -1 and is enlarged in pixels instead. Each
        // call enlarges again, so a page calls this once.
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() + 2);
        else
            font.setPixelSize(font.pixelSize() + 3);
        label->setFont(font);
    }
}

void PNVSetupWizardPage::fitLabelsToSizingLabel(QLabel* sizingLabel, const QList<QLabel*>& labels,
                                                bool hideSizingLabel)
{
    if (!sizingLabel)
        return;
    const int lineWidth = QFontMetrics(sizingLabel->font()).horizontalAdvance(sizingLabel->text());
    for (QLabel* label : labels) {
        // An empty sizing text has no width; leaving the label alone then also avoids a division
        // by zero below.
        if (!label || label->text().isEmpty() || lineWidth <= 0)
            continue;
        const QFontMetrics metrics(label->font());
        const int height = metrics.height();
        const int textWidth = metrics.horizontalAdvance(label->text());
        label->setWordWrap(true);
        label->setFixedWidth(lineWidth);
        // One and a half font heights for each line, with one line more than the whole division
        // gives: height 16, text width 1000 and line width 400 make 24 * (2 + 1) = 72.
        label->setFixedHeight((height + height / 2) * (textWidth / lineWidth + 1));
    }
    sizingLabel->setVisible(!hideSizingLabel);
}

// The pointer must hold an exception, as rethrowing a null one is undefined. The exception goes
// out by reference from inside the handler, so a receiver must not keep it.
void PNVSetupWizardPage::terminateWith(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (OstrelNative::Exception& e) {
        emit onTerminateWizard(e, this);
    } catch (...) {
        OstrelNative::Exception unknown{QString()};
        emit onTerminateWizard(unknown, this);
    }
}
