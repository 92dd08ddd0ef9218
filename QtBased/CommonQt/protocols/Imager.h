// The abstract imager: one object per instrument, real or simulated, made,
// owned and deleted by the imager manager. Everything outside the instrument
// layer (protocol runs, set-up wizards, the main window) reaches an instrument
// through this interface, its settings accessor and the manager.
//
// Operations that a protocol run calls never throw: they keep the failure's
// text as the last error and report failure by their result.
#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class Application;
class ImagerRunState;
class ImagerSettingsAccessor;
class ProtocolSettings;
class QWidget;

class Imager : public QObject
{
    Q_OBJECT

public:
    explicit Imager(int imagerType);
    Imager(const Imager&) = delete;
    Imager& operator=(const Imager&) = delete;
    // Deletes the settings accessor.
    ~Imager() override;

    // Prepares a new imager for use; false when the instrument cannot be used,
    // and the manager then deletes the imager.
    virtual bool initialize() = 0;
    virtual bool isSimulated() const;
    virtual QString lastError() const;
    // The display name of the imager type.
    virtual QString typeName() const = 0;
    // Whether this imager can image with the application; may tell the user why not.
    virtual bool checkApplication(const Application* application, QWidget* parent) = 0;
    // Whether the imager is calibrated; may ask the user or run a calibration.
    virtual bool checkCalibration(QWidget* parent) = 0;
    // Reserved for a user.
    virtual bool isOpen() const = 0;
    // Reserves the imager; throws OstrelNative::Exception when it is already
    // reserved or cannot be used.
    virtual void open() = 0;
    virtual void close() = 0;
    // A new accessor for this imager, owned by the caller.
    virtual ImagerSettingsAccessor* createSettingsAccessor() = 0;

    // Operations of a protocol run, called in the run state's thread; true
    // when they failed, with the text in lastError. An imager without the
    // operation fails it.
    virtual bool acquire(bool automatic, ImagerRunState& state, int exposureMode, int exposureMs);
    virtual bool runActivation(int seconds, ImagerRunState& state);
    // Whether the imager's door is open; an imager without a door says no.
    virtual bool isDoorOpen();
    // Clears a fault state after a failed run operation.
    virtual void resetDevice();

    int imagerType() const { return mImagerType; }
    // Null until the manager made it (ImagerManager::imagerSettings).
    ImagerSettingsAccessor* settingsAccessor() const { return mSettingsAccessor.get(); }
    // Takes the accessor over.
    void setSettingsAccessor(ImagerSettingsAccessor* accessor);
    bool isDestroying() const { return mDestroying.load(); }

    // The Nimbra imager's default protocol, run by its front button: the
    // record in "DefaultProtocol.ptl" of the per-user data folder, or the
    // defaults of imager type 1 when that file is missing or unreadable.
    static ProtocolSettings defaultProtocol();
    // Replaces that file whole; false, leaving the old file, when writing fails.
    static bool setDefaultProtocol(const ProtocolSettings& settings);
    static QString defaultProtocolPath();

signals:
    // A hardware option of a hood imager changed.
    void imagerSettingsChanged();

protected:
    void setSimulated(bool simulated) { mSimulated = simulated; }
    // Run threads write it, the user-interface thread reads it.
    void setLastError(const QString& text);
    // The subclasses' destructors set it first: no command reaches the
    // controller afterwards, and a running operation ends.
    void setDestroying() { mDestroying.store(true); }

private:
    std::unique_ptr<ImagerSettingsAccessor> mSettingsAccessor;
    const int mImagerType;
    bool mSimulated = false;
    mutable QMutex mLastErrorMutex;
    QString mLastError;
    std::atomic<bool> mDestroying{false};
};
