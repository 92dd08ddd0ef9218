#pragma once

#include <QWidget>

class ActivationControlWidget;
class ImagingControlWidget;
class ProtocolWindow;

class RunControlWidget : public QWidget
{
    Q_OBJECT

public:
    RunControlWidget(ProtocolWindow* window, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void showControls(int page);
    void updateProgress();
    void setResultFileName(const QString& text);
    ActivationControlWidget* activationControl() const { return mActivation; }
    ImagingControlWidget* imagingControl() const { return mImaging; }

signals:
    void runCanceled();

private:
    ActivationControlWidget* mActivation;
    ImagingControlWidget* mImaging;
};
