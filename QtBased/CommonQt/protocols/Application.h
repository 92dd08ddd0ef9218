// Imaging applications: the named set-up with which a gel or blot is imaged
// (stain, how the result is shown, whether the gel can be activated) and, for
// the tray and hood imagers, the acquisition hardware it selects. They travel
// inside protocols, which own one, and are copied with clone().
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QPixmap>
#include <QString>

#include <string>

class Application
{
public:
    // Id of every application a user defines.
    static constexpr int CustomId = 2000;

    Application() = default;
    explicit Application(const QString& name);
    explicit Application(int applicationId);
    Application(const Application&) = default;
    Application& operator=(const Application&) = default;
    virtual ~Application() = default;

    virtual Application* clone() const;
    // Compares the six base fields, whatever the class of the other application.
    virtual bool equals(const Application& other) const;
    // Fails, changing nothing, unless all six base children are present.
    virtual bool readXml(const QDomElement& element);
    virtual void writeXml(QDomDocument& document, QDomElement element) const;

    // The name of a built-in application id; empty for ids without one.
    static QString applicationName(int applicationId);
    // 2 nucleic acid stain, 1 protein stain or blot, 0 anything else.
    static int sampleCategory(int applicationId);

    int id() const { return mId; }
    void setId(int id) { mId = id; }
    QString name() const { return mName; }
    void setName(const QString& name) { mName = name; }
    int colormap() const { return mColormap; }
    void setColormap(int colormap) { mColormap = colormap; }
    bool canActivate() const { return mCanActivate; }
    void setCanActivate(bool on) { mCanActivate = on; }
    bool invertData() const { return mInvertData; }
    void setInvertData(bool on) { mInvertData = on; }
    bool blackIsZero() const { return mBlackIsZero; }
    void setBlackIsZero(bool on) { mBlackIsZero = on; }

private:
    int mId = 0;
    QString mName;
    int mColormap = 0;
    bool mCanActivate = false;
    bool mInvertData = false;
    bool mBlackIsZero = true;
};

// The compact tray imager's application: which tray, binning and flat field.
class PendrelApplication : public Application
{
public:
    enum ETrayType { UVTray = 0, WhiteTray = 1, BlueTray = 2, NimbraTray = 3, NoTray = 4 };

    PendrelApplication() = default;
    PendrelApplication(int applicationId, int trayType);
    PendrelApplication(const QString& name, int trayType);

    Application* clone() const override;
    // False unless the other application is a PendrelApplication too.
    bool equals(const Application& other) const override;
    // The tray fields change only when all three of their children are present.
    bool readXml(const QDomElement& element) override;
    void writeXml(QDomDocument& document, QDomElement element) const override;

    int trayType() const { return mTrayType; }
    void setTrayType(int trayType) { mTrayType = trayType; }
    int binning() const { return mBinning; }
    void setBinning(int binning) { mBinning = binning; }
    int flatColor() const { return mFlatColor; }
    void setFlatColor(int flatColor) { mFlatColor = flatColor; }

    // The tray's key ("UV Tray", ...), which names it in the tray settings and
    // the trays' default protocol files; empty for any other value.
    static std::string trayTypeKey(int trayType);
    // The display name (the key's text); empty for any other value.
    static QString trayTypeName(int trayType);
    QString trayName() const { return trayTypeName(mTrayType); }
    // The light that the application's tray gives.
    QString lightSourceName() const;
    // The tray's catalogue number; empty for any other value.
    static QString trayPartNumber(int trayType);
    // The tray's picture: size 0 medium, 1 large. The path is the stem, the
    // size word and ".png"; a size without a word leaves it out.
    static QString trayPixmapPath(int trayType, int size);
    static QPixmap trayPixmap(int trayType, int size);

private:
    int mTrayType = UVTray;
    int mBinning = 1;
    int mFlatColor = 0;
};

// The hood imagers' application: light source, emission filter, binning, flat field.
class OmbrionApplication : public Application
{
public:
    OmbrionApplication() = default;
    OmbrionApplication(int applicationId, int lightSource, int filter);
    OmbrionApplication(const QString& name, int lightSource, int filter);

    Application* clone() const override;
    bool equals(const Application& other) const override;
    bool readXml(const QDomElement& element) override;
    void writeXml(QDomDocument& document, QDomElement element) const override;

    int lightSource() const { return mLightSource; }
    void setLightSource(int lightSource) { mLightSource = lightSource; }
    int filter() const { return mFilter; }
    void setFilter(int filter) { mFilter = filter; }
    int binning() const { return mBinning; }
    void setBinning(int binning) { mBinning = binning; }
    int flatType() const { return mFlatType; }
    void setFlatType(int flatType) { mFlatType = flatType; }

    // 0 the light source name, 1 the filter name, 2 the binning ("2x2",
    // "3x3", empty for any other binning); empty for any other index.
    virtual std::string attributeText(int index) const;

    // The names of the codes; empty for an unknown code.
    static std::string lightSourceName(int lightSource);
    static std::string filterName(int filter);
    std::string lightSourceText() const { return lightSourceName(mLightSource); }
    std::string filterText() const { return filterName(mFilter); }

private:
    int mLightSource = 0;
    int mFilter = 0;
    int mBinning = 1;
    int mFlatType = 0;
};
