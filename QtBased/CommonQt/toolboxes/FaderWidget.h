// A short cross-fade over a page that has just been shown: the picture of
// what was there before, painted with falling opacity until it is gone. The
// fader deletes itself when the fade ends or when it is closed early.
#pragma once

#include <QPixmap>
#include <QWidget>

class QTimeLine;

class FaderWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int fadeDuration READ fadeDuration WRITE setFadeDuration)

public:
    // Takes the picture of the parent as it looks now, or the picture given
    // (what was shown before the parent became current).
    explicit FaderWidget(QWidget* parent, const QPixmap& picture = QPixmap());
    ~FaderWidget() override;

    int fadeDuration() const;
    void setFadeDuration(int milliseconds);
    void start();

    QTimeLine* timeLine() const { return mTimeLine; }
    const QPixmap& picture() const { return mPicture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimeLine* mTimeLine = nullptr;
    QPixmap mPicture;
};
