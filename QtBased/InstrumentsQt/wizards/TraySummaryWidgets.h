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

    // Whether the summary may call the tray initialised. The simulated imager
    // without its simulator window counts every tray as set up, so that
    // protocols can be made with no instrument, yet it can hold no tray: no
    // tray was initialised there, and each one the wizard offered was
    // skipped.
    static bool isInitialized(PendrelImager* imager, int trayType);

    int trayType;
    QLabel* iconLabel;
    QLabel* nameLabel;
    QLabel* summaryLabel;
};
