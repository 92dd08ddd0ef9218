// The right side of the protocol editor: one page per step of the protocol
// under a header with the step's number and title. Switching steps cross-fades
// from the page shown before. A page of a switched-off step is shown greyed.
// Switching detection off switches molecular weight off with it, and switching
// molecular weight on needs detection, so it switches detection on.
#pragma once

#include "protocols/ui/ProtocolWindow.h"
#include "toolboxes/FaderWidget.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

class ProtocolStepWidget;
class FittingScrollArea;
class QLabel;
class QStackedWidget;

class ProtocolStepsStack : public QWidget
{
    Q_OBJECT

public:
    ProtocolStepsStack(ProtocolWindow* window, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ProtocolStepsStack() override;

    // The page of the step; the summary page for a step without a page.
    ProtocolStepWidget* page(int step) const;
    bool hasPage(int step) const { return mPageIndex.contains(step); }
    ProtocolStepWidget* currentPage() const;
    void refreshCurrentPage();

    QLabel* headerLabel() const { return mHeader; }
    // The area the pages scroll in where the window is smaller than they are.
    FittingScrollArea* scrollArea() const { return mScrollArea; }
    FaderWidget* runningFade() const { return mFader.data(); }

public slots:
    void showStep(ProtocolWindow::EProtocolStep step);
    void showStep(ProtocolWindow::EProtocolStep step, bool fade);
    void setStepEnabled(ProtocolWindow::EProtocolStep step, bool enabled);

signals:
    void stepStateChanged(ProtocolWindow::EProtocolStep step, bool enabled);

private:
    void addPage(int step, ProtocolStepWidget* page, bool enabled);
    bool isStepOn(int step) const;

    ProtocolWindow* mWindow = nullptr;
    QMap<int, int> mPageIndex;
    QLabel* mHeader = nullptr;
    QStackedWidget* mPages = nullptr;
    FittingScrollArea* mScrollArea = nullptr;
    QPointer<FaderWidget> mFader;
};
