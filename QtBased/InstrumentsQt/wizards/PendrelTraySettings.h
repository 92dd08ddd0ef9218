// The compact tray imager's tray record kept in files: which trays were
// initialised on this computer (a machine-wide list under the data root's
// "PNV" folder, shared by every user), which trays this user has been told
// about (a list in the user's own "PNV" folder), and one default protocol file
// per tray beside the user's list. The simulated imager keeps its own lists,
// and only in developer mode with PNV_SIM_WINDOW set; otherwise it counts
// every tray as initialised and seen and writes no list.
#pragma once

#include "imagers/PendrelTraySettingsIF.h"

#include <QObject>
#include <QString>

#include <array>

class PendrelTraySettings : public QObject, public PendrelTraySettingsIF
{
    Q_OBJECT

public:
    explicit PendrelTraySettings(bool simulated);
    ~PendrelTraySettings() override;

    void setTrayAvailable(int tray) override;
    void clearTrayAvailable(int tray) override;
    void setTraySeen(int tray) override;
    // The default protocol files stay on disk.
    void clearAllTrays() override;

    // Protocols of imager type 0 for a tray without one; a file that cannot be
    // read throws the reader's exception.
    ProtocolSettings readDefaultProtocol(int tray) const override;
    // False, and nothing written, for a protocol of another imager or tray or
    // without a tray application, and when the file cannot be written.
    bool writeDefaultProtocol(int tray, const ProtocolSettings& protocol) override;

    bool isPersistent() const;
    QString commonFolder() const;
    QString userFolder() const;
    QString settingsFileName() const;
    QString defaultProtocolPath(int tray) const;

    virtual void readSettings();
    // Writes both lists, each carrying this run's changes onto what its file
    // holds now. A list that cannot be written stays as it was, and the change holds
    // until the program ends; when the list then names other trays than this
    // run knows, the user is told, but for a list another program's turn or
    // lock holds, which is written at the next chance without waiting.
    virtual void writeSettings();

private:
    // Per tray: 1 set, -1 cleared, 0 unchanged since the file last took it.
    using Changes = std::array<int, kTrayCount>;
    Changes mAvailableChanges{};
    Changes mSeenChanges{};
};
