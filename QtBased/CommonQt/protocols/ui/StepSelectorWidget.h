#pragma once

#include "protocols/ui/ProtocolWindow.h"

#include <QWidget>

class StepSelectorWidget : public QWidget
{
    Q_OBJECT

public:
    StepSelectorWidget(ProtocolWindow* window, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void setDefaultProtocolMode(bool on);

public slots:
    void selectStep(ProtocolWindow::EProtocolStep step);
    void onStepStateChanged(ProtocolWindow::EProtocolStep step, bool enabled);

signals:
    void stepSelected(ProtocolWindow::EProtocolStep step);
    void stepEnabled(ProtocolWindow::EProtocolStep step, bool enabled);
    void runClicked();
    void posClicked();
    void saveClicked();
    void cancelClicked();
};
