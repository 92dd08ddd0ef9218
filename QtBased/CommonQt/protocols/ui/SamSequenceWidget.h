// The time bar of the signal accumulation set-up: where each image of the
// series lies between the first and the last exposure, with the image numbers
// above the bar and the first and last times below it.
#pragma once

#include <QWidget>

class SamSequenceWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SamSequenceWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~SamSequenceWidget() override;

    // Stores the series and repaints; any of them 0 draws nothing.
    void setSequence(int first, int last, int number);
    int first() const { return mFirst; }
    int last() const { return mLast; }
    int number() const { return mNumber; }
    // The time of image k of the series (k from 1), in seconds.
    double imageTime(int k) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int mFirst = 0;
    int mLast = 0;
    int mNumber = 0;
};
