/*
 * Builds the plot and the three read-only fields of a standard curve page, and links the page to
 * the active document. The attach and detach calls are both expressed as a change of active
 * document, so a derived page needs only its onActiveDocumentChanged to start and stop. The
 * remaining methods help that page find its document, fill the fields or switch the window to its
 * message.
 */
#include "results/StandardCurveWidget.h"

#include "results/StandardCurvePlot.h"
#include "results/StandardCurveWindow.h"
#include "widgets/ApplicationWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// The page follows no document yet: attach must be called once the derived object is complete,
// because the handler it calls is pure virtual here.
StandardCurveWidget::StandardCurveWidget(ApplicationWindow* applicationWindow, StandardCurveWindow* window,
                                         const QString& xTitle, const QString& yTitle)
    : QWidget(nullptr), mApplicationWindow(applicationWindow), mWindow(window)
{
    setBackgroundRole(QPalette::Light);
    // Without this the child widget would not paint the background role set above.
    setAutoFillBackground(true);

    mPlot = new StandardCurvePlot(xTitle, yTitle, this);
    mPlot->setMinimumSize(200, 200);
    auto makeField = [this](const char* name) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QLatin1String(name));
        field->setReadOnly(true);
        return field;
    };
    mMethod = makeField("methodField");
    mFormula = makeField("formulaField");
    mRSquared = makeField("rSquaredField");

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(tr("Regression Method:"), this), 0, 0);
    fields->addWidget(mMethod, 0, 1);
    fields->addWidget(new QLabel(tr("Formula:"), this), 1, 0);
    fields->addWidget(mFormula, 1, 1);
    fields->addWidget(new QLabel(tr("R-Squared Value"), this), 2, 0);
    fields->addWidget(mRSquared, 2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 7, 7, 10);
    // The stretch gives spare height to the plot and leaves the fields at their own size.
    layout->addWidget(mPlot, 1);
    layout->addLayout(fields);
}

StandardCurveWidget::~StandardCurveWidget() = default;

QString StandardCurveWidget::noCurveMessage()
{
    return tr("No standard curve available");
}

void StandardCurveWidget::attach()
{
    // Reported as a change from no window to the active one; both are null when there is nothing
    // to follow, so handlers must accept null on either side.
    onActiveDocumentChanged(mApplicationWindow ? mApplicationWindow->activeDocumentWindow() : nullptr, nullptr);
}

void StandardCurveWidget::detach()
{
    // The mirror image of attach: the active window is passed as the previous one, so the handler
    // can let go of it.
    onActiveDocumentChanged(nullptr, mApplicationWindow ? mApplicationWindow->activeDocumentWindow() : nullptr);
}

void StandardCurveWidget::setShowLabels(bool on)
{
    mPlot->setShowLabels(on);
}

ScanDataItem* StandardCurveWidget::activeDocument() const
{
    DocumentWindow* window = mApplicationWindow ? mApplicationWindow->activeDocumentWindow() : nullptr;
    return window ? mApplicationWindow->documentOf(window) : nullptr;
}

void StandardCurveWidget::showMessage()
{
    if (mWindow)
        mWindow->setPage(StandardCurveWindow::MessagePage, noCurveMessage());
}

void StandardCurveWidget::setFields(const QString& method, const QString& formula, const QString& rSquared)
{
    mMethod->setText(method);
    mFormula->setText(formula);
    mRSquared->setText(rSquared);
    // Setting a text leaves the cursor at its end, which would scroll a long formula out of view;
    // position 0 shows its beginning.
    for (QLineEdit* field : {mMethod, mFormula, mRSquared})
        field->setCursorPosition(0);
}

void StandardCurveWidget::setFormulaError(bool error)
{
    // Clearing the style sheet brings back the normal colour. The text is set separately, so a
    // page must also call this with false after a good fit.
    mFormula->setStyleSheet(error ? QStringLiteral("QLineEdit {color: red;}") : QString());
}
