#pragma once

#include <QWidget>

class ProtocolWindow;

class RunStatusLineWidget : public QWidget
{
    Q_OBJECT

public:
    RunStatusLineWidget(ProtocolWindow* window, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    bool isHorizontalFlip() const;
    void setStatusText(const QString& text, bool bold);
    void setFlipVisible(bool visible);
};
