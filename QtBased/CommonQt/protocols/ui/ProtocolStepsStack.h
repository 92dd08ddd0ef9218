#pragma once

#include "protocols/ui/ProtocolWindow.h"

#include <QWidget>

class ProtocolStepsStack : public QWidget
{
    Q_OBJECT

public:
    ProtocolStepsStack(ProtocolWindow* window, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void refreshCurrentPage();

public slots:
    void showStep(ProtocolWindow::EProtocolStep step);
    void setStepEnabled(ProtocolWindow::EProtocolStep step, bool enabled);

signals:
    void stepStateChanged(ProtocolWindow::EProtocolStep step, bool enabled);
};
