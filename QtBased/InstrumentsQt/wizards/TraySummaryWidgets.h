// The three labels of one tray's row on the tray summary page.
#pragma once

#include <QObject>

class PendrelImager;
class QLabel;
class QWidget;

class TraySummaryWidgets : public QObject
{
    Q_OBJECT

public:
    TraySummaryWidgets(int trayType, QWidget* parent);

    // Initialised trays read "ready to use"; the others are greyed out.
    void update(PendrelImager* imager);

    int trayType;
    QLabel* iconLabel;
    QLabel* nameLabel;
    QLabel* summaryLabel;
};
