// What the rest of the program knows of the one imager manager, which lives
// in the instrument layer above: the imager types with their names, the status
// of each type, reserving and releasing an imager, and the factory of imaging
// applications. The manager sets the global instance while it lives; code
// below the instrument layer reaches it only through this interface.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <string>

class Application;
class Imager;
class ImagerSettingsAccessor;
class QDomElement;

// One supported imager type as the status bar and the default imager dialog list it.
struct ImagerStatusRecord
{
    int type = 0;
    QString name;
    int status = 0;
};

class ImagerManagerIF
{
public:
    enum EImagerType {
        NimbraImagerType = 1,  // gel activation
        TolvarImagerType = 2,  // hood for UV and white light
        BrannocImagerType = 3, // hood that also images chemiluminescence
        PendrelImagerType = 4, // compact tray imager
    };
    enum EImagerStatus {
        StatusNotConnected = 0, // nothing connected and the simulation not open
        StatusClosed = 1,       // connected (or the tray simulator shown), not open
        StatusOpen = 2,         // the type's imager, real or simulated, is open
        StatusNotUsable = 3,    // a controller is connected but the user may not open it
    };

    ImagerManagerIF() = default;
    ImagerManagerIF(const ImagerManagerIF&) = delete;
    ImagerManagerIF& operator=(const ImagerManagerIF&) = delete;
    virtual ~ImagerManagerIF();

    // The manager while it lives; null before and after.
    static ImagerManagerIF* instance();
    // The default imager type in effect: the manager's while it lives (the
    // user's choice, also where the machine-wide file could not take it),
    // before it the one the machine-wide file holds.
    static int defaultImagerInEffect();

    // "Vostrin Nimbra™ Imager", "Tolvar™ KQ+", "Brannoc™ KQT+", "Tolvar™ VM";
    // empty for any other type.
    static QString imagerTypeName(int type);
    // "NM", "Tolvar KQ+", "Brannoc KQT+", "PNV"; empty for any other type.
    static std::string imagerTypeKey(int type);
    static bool isNimbraImagerType(int type) { return type == NimbraImagerType; }
    static bool isTolvarImagerType(int type) { return type == TolvarImagerType || type == BrannocImagerType; }
    // 1 only in developer mode with ENABLE_VNM, then 2, 3, 4.
    static QList<int> supportedImagerTypes();
    static QStringList supportedImagerTypeNames();

    // Reads the application class of the imager type (1 the base class, 2 and
    // 3 the hood class, 4 the tray class) from the element. Null for another
    // type or when the read fails; the caller owns the result.
    static Application* createApplication(int imagerType, const QDomElement& element);

    // The registered real imager of the type, else its simulated imager; null
    // for other types.
    virtual Imager* imager(int type) const = 0;
    // True for a type outside 1 to 4.
    virtual bool isImagerOpen(int type) const = 0;
    // No registered real imager is open (simulations do not count).
    virtual bool allImagersClosed() const = 0;
    // Made in the user-interface thread on first use and kept by the imager.
    virtual ImagerSettingsAccessor* imagerSettings(int type) = 0;
    virtual QList<ImagerStatusRecord> imagerStatusList() const = 0;

    // The reserved imager, or null after the manager told the user why. Every
    // imager received must be given back through closeImager.
    virtual Imager* openImager(int type) = 0;
    virtual void closeImager(Imager* imager) = 0;

    virtual int defaultImagerType() const = 0;
    virtual void setDefaultImager(int type) = 0;

protected:
    static void setInstance(ImagerManagerIF* manager);
};
