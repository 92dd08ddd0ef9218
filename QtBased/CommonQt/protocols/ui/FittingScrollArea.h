// A scroll area that asks for the whole size of its widget, its vertical
// scroll bar included, so it scrolls only where the window cannot give that
// room (a larger desktop font on a laptop screen); the toolkit's own area asks
// for at most 36 x 24 lines of text and would scroll pages that fit.
#pragma once

#include <QScrollArea>

class FittingScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit FittingScrollArea(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
