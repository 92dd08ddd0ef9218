// What the three pages of the Standard Curve window share: a plot over three
// read-only fields (regression method, formula, R-squared), the windows they
// answer to, and following the active document while attached. Each page
// draws its own curve from the document's managers.
#pragma once

#include <QWidget>

class ApplicationWindow;
class DocumentWindow;
class QLineEdit;
class ScanDataItem;
class StandardCurvePlot;
class StandardCurveWindow;

class StandardCurveWidget : public QWidget
{
    Q_OBJECT

public:
    StandardCurveWidget(ApplicationWindow* applicationWindow, StandardCurveWindow* window, const QString& xTitle,
                        const QString& yTitle);
    ~StandardCurveWidget() override;

    // Follow the active document window, or stop following it.
    void attach();
    void detach();
    void setShowLabels(bool on);

    StandardCurvePlot* plot() const { return mPlot; }
    QLineEdit* methodField() const { return mMethod; }
    QLineEdit* formulaField() const { return mFormula; }
    QLineEdit* rSquaredField() const { return mRSquared; }

    static QString noCurveMessage();

public slots:
    virtual void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous) = 0;

protected:
    ScanDataItem* activeDocument() const;
    void showMessage();
    void setFields(const QString& method, const QString& formula, const QString& rSquared);
    // Red while the fit failed and the formula field says why.
    void setFormulaError(bool error);

    ApplicationWindow* mApplicationWindow;
    StandardCurveWindow* mWindow;

private:
    StandardCurvePlot* mPlot = nullptr;
    QLineEdit* mMethod = nullptr;
    QLineEdit* mFormula = nullptr;
    QLineEdit* mRSquared = nullptr;
};
