// The line under the run preview: what the run is doing, and whether the
// result image is flipped horizontally.
#pragma once

#include <QWidget>

class ProtocolWindow;
class QCheckBox;
class QLabel;

class RunStatusLineWidget : public QWidget
{
    Q_OBJECT

public:
    RunStatusLineWidget(ProtocolWindow* window, QWidget* parent = nullptr,
                        Qt::WindowFlags flags = Qt::WindowFlags());
    ~RunStatusLineWidget() override;

    bool isHorizontalFlip() const;
    void setStatusText(const QString& text, bool bold);
    void setFlipVisible(bool visible);
    void setHorizontalFlip(bool flip);

    QLabel* statusLabel() const { return mStatus; }
    QCheckBox* flipCheckBox() const { return mFlip; }

private:
    ProtocolWindow* mWindow = nullptr;
    QLabel* mStatus = nullptr;
    QCheckBox* mFlip = nullptr;
};
