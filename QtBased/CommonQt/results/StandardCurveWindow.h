// The Standard Curve window: one of three standard curves of the active
// document (molecular weight, absolute quantity, volume quantity), chosen by
// a tab bar under the curve, with an option row above it for point labels
// and a logarithmic y axis. Only the current tab's curve follows the active
// document, and only while the window is shown.
#pragma once

#include "widgets/ToolbarWidget.h"

class ApplicationWindow;
class DocumentWindow;
class MWCurveWidget;
class QCheckBox;
class QLabel;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QuantityCurveWidget;
class StandardCurveWidget;
class VolumeCurveWidget;

class StandardCurveWindow : public ToolbarWidget
{
    Q_OBJECT

public:
    enum EPage { MWPage = 0, QuantityPage = 1, VolumePage = 2, MessagePage = 3 };

    // The requested curve is a page, or MessagePage to choose by what the
    // active document holds.
    StandardCurveWindow(ApplicationWindow* applicationWindow, int requestedCurve, QWidget* parent = nullptr);
    ~StandardCurveWindow() override;

    // Called by the curves: shows their page, or the message page with the text.
    void setPage(int page, const QString& message);
    // "Standard Curve", followed by " - " and the name when there is one.
    void setTitleName(const QString& name);

    // The curve area below the option row.
    QRect snapshotRect() const override;

    int requestedCurve() const { return mRequestedCurve; }
    QStackedWidget* pages() const { return mPages; }
    QTabBar* tabBar() const { return mTabBar; }
    QToolBar* optionBar() const { return mToolBar; }
    QCheckBox* showLabelsCheckBox() const { return mShowLabels; }
    QCheckBox* logYCheckBox() const { return mLogY; }
    QLabel* messageLabel() const { return mMessage; }
    MWCurveWidget* mwCurveWidget() const { return mMWCurve; }
    QuantityCurveWidget* quantityCurveWidget() const { return mQuantityCurve; }
    VolumeCurveWidget* volumeCurveWidget() const { return mVolumeCurve; }

public slots:
    void onActiveDocumentWindowChanged(DocumentWindow* current, DocumentWindow* previous);
    void onShowLabelsCheckBoxClicked(bool on);
    void onLogYCheckBoxClicked(bool on);
    void onTabCurrentChanged(int index);
    void hide();
    void show();

private:
    StandardCurveWidget* curveWidget(int page) const;
    StandardCurveWidget* currentWidget() const;
    void enableOptions(bool on);

    ApplicationWindow* mApplicationWindow;
    int mRequestedCurve;
    QToolBar* mToolBar = nullptr;
    QCheckBox* mShowLabels = nullptr;
    QCheckBox* mLogY = nullptr;
    QStackedWidget* mPages = nullptr;
    MWCurveWidget* mMWCurve = nullptr;
    QuantityCurveWidget* mQuantityCurve = nullptr;
    VolumeCurveWidget* mVolumeCurve = nullptr;
    QTabBar* mTabBar = nullptr;
    QLabel* mMessage = nullptr;
};
