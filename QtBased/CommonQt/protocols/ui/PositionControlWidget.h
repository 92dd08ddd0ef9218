// The run control page while the user positions the gel on a hood imager:
// the instructions, the alignment grid switch and the "Run Protocol" button
// that ends the live view and lets the run go on.
#pragma once

#include <QWidget>

class ProtocolWindow;
class QCheckBox;
class QPushButton;

class PositionControlWidget : public QWidget
{
    Q_OBJECT

public:
    PositionControlWidget(ProtocolWindow* window, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~PositionControlWidget() override;

    // Ticks or clears the white light box without a signal.
    void setLightChecked(bool on);
    void setGridChecked(bool on);

    QPushButton* runButton() const { return mRun; }
    QCheckBox* gridCheckBox() const { return mGrid; }
    QCheckBox* lightCheckBox() const { return mLight; }

public slots:
    void continueRun();
    void gridClicked();
    void lightClicked();

private:
    ProtocolWindow* mWindow;
    QPushButton* mRun;
    QCheckBox* mGrid;
    QCheckBox* mLight;
};
