// The main window's status bar: Qt's temporary messages on the left and three
// permanent areas on the right: the tray of the compact tray imager, the default
// imager with its status icon (a click offers the other imagers), and the
// read-out of the pixel under the pointer in the active image view.
#pragma once

#include <QList>
#include <QStatusBar>
#include <QString>
#include <QStringList>

class QLabel;
class StatusBarWidget;

// What the status bar needs of the imager manager, which lives in a layer above.
class StatusBarImagers
{
public:
    struct Entry
    {
        int type = 0;
        int status = 0;
        QString name;
    };

    virtual ~StatusBarImagers();
    virtual QString imagerTypeName(int type) const = 0;
    virtual QStringList supportedImagerTypeNames() const = 0;
    virtual int defaultImagerType() const = 0;
    virtual QString trayTypeName(int trayType) const = 0;
    virtual QList<Entry> imagerEntries() const = 0;
    virtual void setDefaultImager(int type) = 0;
};

class StatusBar : public QStatusBar
{
    Q_OBJECT

public:
    // Imager status values.
    enum { NotReady = 0, Ready = 1, Busy = 2, Error = 3 };
    static constexpr int kCompactTrayImager = 4;
    static constexpr int kBlinkMilliseconds = 800;

    explicit StatusBar(QWidget* mainWindow);
    ~StatusBar() override;

    // Not owned; null while there is no imager manager. Sizes the imager area
    // for the longest imager name, so that no name ever moves the bar's layout.
    void setImagers(StatusBarImagers* imagers);

    void showMousePosition(int x, int y, const QString& value);
    void clearMousePosition();

    // For the program's tests and its own layout code.
    StatusBarWidget* trayWidget() const { return mTrayWidget; }
    StatusBarWidget* imagerWidget() const { return mImagerWidget; }
    QLabel* xLabel() const { return mXLabel; }
    QLabel* yLabel() const { return mYLabel; }
    QLabel* valueLabel() const { return mValueLabel; }
    bool isBlinking() const { return mBlinkTimer != 0; }

    static QString imagerStatusIconPath(int status);
    static QString trayIconPath(int trayType);

public slots:
    void setDefaultImager(int imagerType, int status);
    void setImagerStatus(int status);
    void setTrayStatus(bool trayPresent, int trayType, const QString& defaultProtocolName);
    void onImagerStatusClicked(QPoint globalPosition);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    StatusBarWidget* mTrayWidget = nullptr;
    StatusBarWidget* mImagerWidget = nullptr;
    QLabel* mXLabel = nullptr;
    QLabel* mYLabel = nullptr;
    QLabel* mValueLabel = nullptr;
    int mBlinkTimer = 0;
    bool mBlinkGrey = false;
    StatusBarImagers* mImagers = nullptr;
};
