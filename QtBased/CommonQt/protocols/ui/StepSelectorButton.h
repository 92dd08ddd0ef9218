// One painted step button of the protocol window's step selector: the step's
// title, an optional tick box that switches the step on or off, and the look
// of the selected step. A click on the box flips the tick and then selects the
// step as any click does, so the page shown already reflects the new state.
#pragma once

#include <QAbstractButton>
#include <QFont>

// The font of the step buttons and of the selector's titles.
QFont stepButtonFont();

class StepSelectorButton : public QAbstractButton
{
    Q_OBJECT

public:
    StepSelectorButton(const QString& text, QWidget* parent = nullptr);
    ~StepSelectorButton() override;

    QSize sizeHint() const override;

    bool enableState() const { return mEnabled; }
    // Stores and repaints the tick without a signal.
    void setEnableState(bool on);
    bool isToggleable() const { return mToggleable; }
    void setToggleable(bool on) { mToggleable = on; }
    bool showsBox() const { return mShowBox; }
    void setShowBox(bool on);
    // Empty until the button was painted once.
    QRect boxRect() const { return mBoxRect; }

signals:
    // A click on the box changed the tick; the id is the button's in its group.
    void enableStateChanged(int id, bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString mText;
    bool mEnabled = false;
    bool mToggleable = false;
    bool mShowBox = false;
    QRect mBoxRect;
};
