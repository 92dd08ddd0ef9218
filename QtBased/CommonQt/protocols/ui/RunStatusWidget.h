// The right-hand page of a running protocol window: the chain of run states,
// the preview title with its zoom buttons, the preview of the images the run
// acquires and, below, the status line.
#pragma once

#include <QWidget>

class ImageZoomViewWidget;
class ProtocolWindow;
class QLabel;
class QPushButton;
class QStackedWidget;
class RunPositionWidget;
class RunSamListWidget;
class RunStatusLineWidget;
class RunStatusView;

class RunStatusWidget : public QWidget
{
    Q_OBJECT

public:
    explicit RunStatusWidget(ProtocolWindow* window, QWidget* parent = nullptr);
    ~RunStatusWidget() override;

    void setPreviewTitle(const QString& text);
    QString previewTitle() const;
    void setZoomButtonsVisible(bool visible);
    bool zoomButtonsVisible() const;
    // 0 the status line, 1 the positioning page (refreshed from the protocol),
    // 2 the accumulation list, made when missing and emptied. Pages 0 and 1
    // delete the accumulation list.
    void showBottomPage(int page);

    RunStatusView* statusView() const { return mStatusView; }
    ImageZoomViewWidget* previewView() const { return mPreview; }
    RunStatusLineWidget* statusLine() const { return mStatusLine; }
    RunPositionWidget* positionPage() const { return mPosition; }
    // Null while no accumulation is shown.
    RunSamListWidget* samList() const { return mSamList; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ProtocolWindow* mWindow;
    RunStatusView* mStatusView;
    QLabel* mTitle;
    QPushButton* mZoomIn;
    QPushButton* mZoomOut;
    QPushButton* mFit;
    ImageZoomViewWidget* mPreview;
    QStackedWidget* mBottomPages;
    RunStatusLineWidget* mStatusLine;
    RunPositionWidget* mPosition;
    RunSamListWidget* mSamList = nullptr;
};
