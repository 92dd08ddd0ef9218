#pragma once

#include <QWidget>

class ProtocolWindow;

class ImagingControlWidget : public QWidget
{
    Q_OBJECT

public:
    ImagingControlWidget(ProtocolWindow* window, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void reset();
    void startCountdown(float seconds, const QString& message);
    void completeProgress();
    void hideProgress();
};
