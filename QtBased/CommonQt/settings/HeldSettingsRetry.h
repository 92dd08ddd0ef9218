// Settings that another program's turn or lock held back are tried again on
// the thread this lives on (the window's) every few seconds, waiting for no
// turn, until they are written; while a settings file was not read whole, it
// is looked at again as often, and once every file reads whole, whoever
// decided without it hears so. One lives while the program runs.
#pragma once

#include "settings/Settings.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

class HeldSettingsRetry : public QObject
{
    Q_OBJECT

public:
    explicit HeldSettingsRetry(QObject* parent = nullptr);
    ~HeldSettingsRetry() override;

    // The one that lives, or null.
    static HeldSettingsRetry* instance();

    static constexpr int kIntervalMilliseconds = 3000;

    // A write of a file outside the settings stores (a list, a set-up) that
    // another program's turn or lock held back, kept in effect by its owner:
    // tried again with every round until it returns true. What it is (for
    // the user) is told at the program's end if it was never written, its
    // owner gone first included. Without an owner the write is the settings
    // layer's own and lasts as long as the program.
    static void retryLater(QObject* owner, const QString& what, std::function<bool()> write);
    // What of those writes is not done, and why: tries each once more first.
    static std::vector<Settings::Unwritten> unwrittenElsewhere();
    // What the user hears as the program ends, or nothing: the changes he
    // made that are still unwritten after a last try (the settings' by file
    // with the keys he changed, the other files' by what they are), each
    // with its cause. What the program kept of its own is not among them.
    static QString unwrittenAtTheEnd();

    // One round: writes what is held where it can, and reads the files again.
    void tryNow();
    bool isActive() const { return mTimer.isActive(); }

signals:
    // Every settings file read whole again, after one was not.
    void filesKnown();

private:
    void wake();

    QTimer mTimer;
    bool mWaitingForFiles = false;
};
