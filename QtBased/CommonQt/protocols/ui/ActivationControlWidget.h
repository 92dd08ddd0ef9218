#pragma once

#include <QWidget>

class ProtocolWindow;

class ActivationControlWidget : public QWidget
{
    Q_OBJECT

public:
    ActivationControlWidget(ProtocolWindow* window, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void reset();
    void start();
    void stop();
};
