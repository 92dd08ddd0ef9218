// The open scan document: the image channels of one acquisition or import,
// the protocol they were acquired with, the analysis made on them (lane
// frames, volumes, annotations), the display flags of its views and its undo
// history. Every open scan is exactly one ScanDataItem; documents are never
// copied, every holder refers to the one object.
//
// The document owns its channels and the protocol record, and creates its undo
// stack, managers and controllers as child objects so they die with it. It is
// used in the user-interface thread only.
#pragma once

#include "document/DisplaySettings.h"
#include "saving/FileVersion.h"
#include "saving/FolderMedium.h"

#include "image/ImageTransform.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class AnnotationController;
class AnnotationEditor;
class AnnotationManager;
class LaneAndBandController;
class LaneAndBandEditor;
class LaneAndBandManager;
class ProtocolSettings;
class QGraphicsScene;
class ScanChannelData;
class ScanImage;
class UndoCommand;
class UndoStack;
class VolumeController;
class VolumeEditor;
class VolumeManager;

// Channel index of a document; channel 0 is the image all analysis runs on.
using ChannelNumber = int32_t;

class ScanDataItem : public QObject
{
    Q_OBJECT

public:
    explicit ScanDataItem(const QString& name);
    ~ScanDataItem() override;
    ScanDataItem(const ScanDataItem&) = delete;
    ScanDataItem& operator=(const ScanDataItem&) = delete;

    // Identity and file state ------------------------------------------------

    QString name() const { return mName; }
    QString user() const { return mUser; }
    QString description() const { return mDescription; }
    void setDescription(const QString& text) { mDescription = text; }
    QString filePath() const { return mFilePath; }
    void setFilePath(const QString& path) { mFilePath = path; }
    // The file as this document last read or wrote it: Save asks before it
    // replaces a file that changed since.
    const FileVersion& fileVersion() const { return mFileVersion; }
    void setFileVersion(const FileVersion& version) { mFileVersion = version; }
    // The file system the file's folder lay on when this document last read
    // or wrote it: Save puts the file there or nowhere.
    const FolderMedium& fileMedium() const { return mFileMedium; }
    void setFileMedium(const FolderMedium& medium) { mFileMedium = medium; }
    // The folder of the file path as given (not made absolute); empty without a path.
    QString fileDirectory() const;
    static QString fileExtension();
    int64_t scanId() const { return mScanId; }
    // The scan-file reader restores what the file holds.
    void setName(const QString& name) { mName = name; }
    void setUser(const QString& user) { mUser = user; }
    void setScanId(int64_t id) { mScanId = id; }
    // Never saved to nor read from a scan file: Save behaves as Save As.
    bool isNew() const { return mIsNew; }
    void setIsNew(bool isNew) { mIsNew = isNew; }
    // What the reader had to leave out of the file, for the user to be told
    // once the document is open; taking the notes clears them.
    void addOpenNote(const QString& note) { mOpenNotes.append(note); }
    QStringList takeOpenNotes() { return std::exchange(mOpenNotes, QStringList()); }
    // After a successful save: clears every image's modified state and isNew.
    void clearModified();

    // Channels ---------------------------------------------------------------

    int channelCount() const { return static_cast<int>(mChannels.size()); }
    // Null for an index outside the channels.
    ScanImage* channelImage(ChannelNumber channel) const;
    // The caller passes an existing index.
    ScanChannelData* channelData(ChannelNumber channel) const;
    // Takes the image, wraps it in a new channel and returns its index.
    ChannelNumber addChannel(ScanImage* image);
    // Takes an already built channel (scan-file reader).
    void appendChannelData(ScanChannelData* channel);
    void setImageTransform(const OstrelNative::ImageTransformParameters& transform, ChannelNumber channel);
    void setImageColormap(const QString& colormapName, ChannelNumber channel);
    // After the pixels of a channel changed: recomputes the analysis on them
    // and tells the views; the flag is handed through to the receivers. When
    // a measurement fails on the new pixels the views are still told, then
    // the library's exception is passed on.
    void imageDataModified(ChannelNumber channel, bool flag);

    // Display flags ----------------------------------------------------------

    DisplaySettings displaySettings() const { return mDisplaySettings; }
    void setDisplaySettings(const DisplaySettings& settings);

    // Protocol ---------------------------------------------------------------

    // The copy of the protocol the image was acquired with; never null.
    ProtocolSettings* protocolSettings() const { return mProtocolSettings.get(); }
    // Assigns the given record to the owned one; null changes nothing.
    void setProtocolSettings(const ProtocolSettings* settings);

    // Analysis ---------------------------------------------------------------

    LaneAndBandManager* laneAndBandManager() const { return mLaneAndBandManager; }
    LaneAndBandController* laneAndBandController() const { return mLaneAndBandController; }
    VolumeManager* volumeManager() const { return mVolumeManager; }
    VolumeController* volumeController() const { return mVolumeController; }
    AnnotationManager* annotationManager() const { return mAnnotationManager; }
    AnnotationController* annotationController() const { return mAnnotationController; }
    // The same controllers as the model's commands and the scene items see them.
    LaneAndBandEditor* laneAndBandEditor() const { return mLaneAndBandEditor; }
    VolumeEditor* volumeEditor() const { return mVolumeEditor; }
    AnnotationEditor* annotationEditor() const { return mAnnotationEditor; }
    UndoStack* undoStack() const { return mUndoStack; }
    bool hasAnnotations() const;
    bool hasLaneFrames() const;
    bool hasVolumes() const;
    // The stack takes the command and reports its failures itself.
    void pushUndoCommand(UndoCommand* command);
    // A document window's scene: the controllers register it and create
    // their items in it.
    void attachScene(QGraphicsScene* scene);

    // Times and summaries ----------------------------------------------------

    // The earliest creation date of the channel images, seconds since
    // 1970-01-01 00:00 UTC; 0 for none.
    uint32_t earliestAcquisitionTime() const;
    // That moment in the user's locale, or "unknown".
    QString acquisitionDateText() const;

    // Texts of the analysis history for the image information dialog and the
    // report; empty when there is nothing to tell. Lane id -1 means all lanes.
    QString laneDetectionSummary() const;
    QString bandDetectionSummary(int32_t laneId = -1) const;
    QString laneBackgroundSummary(int32_t laneId = -1) const;
    QString mwAnalysisSummary() const;
    QString quantityAnalysisSummary() const;
    QString volumeAnalysisSummary() const;

    // High bits: creation time in milliseconds; low 15 bits: random.
    static int64_t newScanId();

signals:
    void imageDataChanged(ScanDataItem* document, ChannelNumber channel, bool flag);
    void imageTransformChanged(ScanDataItem* document, ChannelNumber channel);
    void imageColormapChanged(ScanDataItem* document, ChannelNumber channel);
    // Heard by the controllers, which register the scene and build their
    // items in it, or bring their items in line with the new display flags.
    void sceneAttached(QGraphicsScene* scene);
    void displaySettingsChanged();

private:
    // The controllers sit above the scene items they build, so they are
    // created by a function of their own layer, which sets the pointers below.
    void createControllers();

    std::vector<std::unique_ptr<ScanChannelData>> mChannels;
    int64_t mScanId = 0;
    QString mDescription;
    QString mUser;
    DisplaySettings mDisplaySettings;
    AnnotationController* mAnnotationController = nullptr;
    AnnotationManager* mAnnotationManager = nullptr;
    LaneAndBandController* mLaneAndBandController = nullptr;
    LaneAndBandManager* mLaneAndBandManager = nullptr;
    VolumeController* mVolumeController = nullptr;
    VolumeManager* mVolumeManager = nullptr;
    AnnotationEditor* mAnnotationEditor = nullptr;
    LaneAndBandEditor* mLaneAndBandEditor = nullptr;
    VolumeEditor* mVolumeEditor = nullptr;
    std::unique_ptr<ProtocolSettings> mProtocolSettings;
    QString mName;
    QString mFilePath;
    FileVersion mFileVersion;
    FolderMedium mFileMedium;
    UndoStack* mUndoStack = nullptr;
    bool mIsNew = true;
    QStringList mOpenNotes;
};
