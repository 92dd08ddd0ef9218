// The title bar of the Analysis Tool Box: a button that slides the dock away,
// the title of the page shown, and a button back to the selector.
#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

class ToolBoxTitleWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ToolBoxTitleWidget(const QString& title, QWidget* parent = nullptr,
                                Qt::WindowFlags flags = Qt::WindowFlags());

    // Texts longer than 16 characters are set one point smaller, so they fit.
    void setTitle(const QString& text);
    QString title() const { return mTitle; }
    void setBackButtonEnabled(bool enabled);

    int basePointSize() const { return mBasePointSize; }
    QLabel* titleLabel() const { return mTitleLabel; }
    QToolButton* backButton() const { return mBackButton; }
    QToolButton* hideButton() const { return mHideButton; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void hideClicked();
    void backClicked();

private:
    // The title's font: the base size (a point less past 16 characters),
    // smaller where the room the label has would cut the title.
    void fitTitleFont();

    QString mTitle;
    QToolButton* mHideButton = nullptr;
    QLabel* mTitleLabel = nullptr;
    QToolButton* mBackButton = nullptr;
    int mBasePointSize = 0;
};
