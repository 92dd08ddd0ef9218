// The run panel that takes the step selector's place while a protocol runs: a
// "Run" title, the name of the image file being made, the control page of the
// current run phase and the button that cancels the run.
#pragma once

#include <QWidget>

class ActivationControlWidget;
class ImagingControlWidget;
class PositionControlWidget;
class ProtocolWindow;
class QLabel;
class QPushButton;
class QStackedWidget;
class SamControlWidget;

class RunControlWidget : public QWidget
{
    Q_OBJECT

public:
    // Control pages of the run phases.
    enum EControlPage {
        NoControls = 0,
        ActivationControls = 1,
        PositionControls = 2,
        ImagingControls = 3,
        AccumulationControls = 4,
    };

    RunControlWidget(ProtocolWindow* window, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~RunControlWidget() override;

    // Shows a page after preparing it; a number outside 0 to 4 changes nothing.
    void showControls(int page);
    // A record of the run asked the shown page to restart its elapsed time.
    void updateProgress();
    void setResultFileName(const QString& text);

    int currentPage() const;
    ActivationControlWidget* activationControl() const { return mActivation; }
    ImagingControlWidget* imagingControl() const { return mImaging; }
    PositionControlWidget* positionControl() const { return mPosition; }
    SamControlWidget* samControl() const { return mAccumulation; }
    QLabel* resultFileLabel() const { return mResultFile; }
    QPushButton* cancelButton() const { return mCancel; }

signals:
    void runCanceled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProtocolWindow* mWindow = nullptr;
    QLabel* mResultFile = nullptr;
    QStackedWidget* mPages = nullptr;
    ActivationControlWidget* mActivation = nullptr;
    PositionControlWidget* mPosition = nullptr;
    ImagingControlWidget* mImaging = nullptr;
    SamControlWidget* mAccumulation = nullptr;
    QPushButton* mCancel = nullptr;
};
