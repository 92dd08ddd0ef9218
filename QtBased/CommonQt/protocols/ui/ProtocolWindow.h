// The window of one open protocol: the protocol editor (step selector on the
// left, step pages on the right) and the run window (run controls on the left,
// the run status panel with the preview on the right). It keeps an edited and
// a saved copy of the protocol; it is modified while they differ. A run
// reserves the protocol's imager, plays a state machine and turns the
// acquired image into a scan document that opens in a document window.
#pragma once

#include "protocols/ProtocolRunHost.h"
#include "protocols/StateMachine.h"
#include "saving/FileVersion.h"
#include "saving/FolderMedium.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>
#include <memory>

namespace OstrelNative {
class RawImage;
}
class ApplicationWindow;
class DocumentWindow;
class ImageZoomViewWidget;
class Imager;
class ProtocolSettings;
class ProtocolStepsStack;
class QStackedWidget;
class FittingScrollArea;
class RunControlWidget;
class RunStatusWidget;
class ScanDataItem;
class ScanImage;
class StepSelectorWidget;
struct StateProgressUpdate;

class ProtocolWindow : public QFrame, public ProtocolRunHost
{
    Q_OBJECT

public:
    enum EProtocolStep {
        StepSummary = 0,
        StepActivation = 1,
        StepImaging = 2,
        StepDetection = 3,
        StepMolecularWeight = 4,
        StepOutput = 5,
    };
    Q_ENUM(EProtocolStep)

    ProtocolWindow(const ProtocolSettings& settings, const QString& fileName, const QString& filePath, bool readOnly,
                   bool modalEditing, ApplicationWindow* mainWindow, QWidget* parent = nullptr,
                   Qt::WindowFlags flags = Qt::WindowFlags());
    ~ProtocolWindow() override;

    // What a run needs of the layers above this one: the result name from
    // the preferences made unique against the open documents, the paper check
    // of the shared printer and the report output of a new document window.
    // The main window installs them; without them the name is "Image", the
    // paper passes and no report is made.
    enum EReportOutput { OutputPrintImage, OutputPrintReport, OutputShowReport };
    struct RunServices {
        std::function<QString()> resultName;
        std::function<bool(QWidget* parent)> checkPaper;
        std::function<void(DocumentWindow* window, EReportOutput output)> reportOutput;
        // A document drawn small with its display settings (the accumulation list).
        std::function<QImage(const ScanDataItem* document, int width, int height)> thumbnail;
        // The accumulation list's "Save..." and "Save All...".
        std::function<bool(ScanDataItem* document)> saveSamImage;
        std::function<bool(const QList<ScanDataItem*>& documents)> saveAllSamImages;
    };
    static void setRunServices(RunServices services);
    static const RunServices& runServices();

    // Edits an imager's default protocol in a modal window; true when the user
    // saved, and then the protocol holds the edited copy.
    static bool editProtocolModal(ProtocolSettings& settings, int tray, bool showFirstStep);
    // The window of editProtocolModal, shown and placed: at its own size
    // within the work area, centred over the main window, its frame whole on
    // the work area once it is framed. Its loop is not run yet.
    static ProtocolWindow* openModalEditor(const ProtocolSettings& settings, int tray, bool showFirstStep);

    // False when the mode did not change.
    bool setDefaultProtocolMode(bool on, int tray);
    bool isDefaultProtocolMode() const { return mDefaultProtocolMode; }
    bool isModalEditing() const { return mModalEditing; }
    void showFirstStep();
    // True when the protocol has no application; for the hood and tray imagers
    // it also opens the imaging step and warns.
    bool isApplicationMissing();
    bool isProtocolValid() { return !isApplicationMissing(); }
    bool isModified() const;
    // The edited protocol becomes the saved one (after a successful save).
    void setSaved();
    void setFilePath(const QString& path);
    QString filePath() const { return mFilePath; }
    // The file as this window last read or wrote it: Save asks before it
    // replaces a file that changed since.
    const FileVersion& fileVersion() const { return mFileVersion; }
    void setFileVersion(const FileVersion& version) { mFileVersion = version; }
    // The file system the file's folder lay on then: Save puts it there or nowhere.
    const FolderMedium& fileMedium() const { return mFileMedium; }
    void setFileMedium(const FolderMedium& medium) { mFileMedium = medium; }
    QString fileName() const { return mFileName; }
    void updateWindowTitle(bool readOnly);

    // The protocol being edited and run.
    ProtocolSettings* protocolSettings() const override { return mEdited.get(); }
    ProtocolSettings* savedProtocolSettings() const { return mSaved.get(); }
    ApplicationWindow* mainWindow() const { return mMainWindow; }
    int imagerType() const;
    StateMachine* stateMachine() const { return mMachine.get(); }
    // A run holds an imager from its start to its end.
    bool isRunning() const { return mImager != nullptr; }
    Imager* imager() const { return mImager; }
    ScanDataItem* resultDocument() const override { return mResultDocument; }
    bool detectResultLanes(QString& errorText) override;
    bool analyzeResultMolecularWeights(QString& errorText) override;
    QString resultName() const { return mResultName; }
    QList<ScanDataItem*> samDocuments() const { return mSamDocuments; }
    bool isSamChoiceMade() const { return mSamChoiceMade; }

    StepSelectorWidget* stepSelector() const { return mStepSelector; }
    ProtocolStepsStack* stepsStack() const { return mStepsStack; }
    RunControlWidget* runControl() const { return mRunControl; }
    RunStatusWidget* runStatus() const { return mRunStatus; }
    ImageZoomViewWidget* previewView() const;

    // Starts a run after its checks; with positioning first.
    void startRun(bool positionGel);
    // A new document of the acquired image, which it takes.
    ScanDataItem* createResultDocument(ScanImage* image);
    // Shows the image (taken over) in the preview.
    void showPreviewImage(OstrelNative::RawImage* image);
    void applyColormap(ImageZoomViewWidget* view);
    void showSamImage(qint64 scanId);
    ScanDataItem* findSamDocument(qint64 scanId) const;
    void drawAlignmentGrid(bool on);
    // In modal editing: asks to save a changed default protocol and ends the
    // local loop; false when the window stays open.
    bool closeDefaultProtocol();

public slots:
    void onPosClicked();
    void onRunClicked();
    void onRunCanceled();
    void onSkipAndContinue();
    void onSaveClicked();
    void onCancelClicked();
    void onSMStateChanged(EStateMachineThreadState state);
    void onSMUpdateProgress(StateProgressUpdate* update);
    void onSMRunState();
    void onHorizontalFlip();
    void onMouseMoved(float x, float y);

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void endRunOutput(DocumentWindow* window);
    void clearPreview();
    void setPixelReadout(bool on);
    void deleteSamDocuments();
    void addSamCandidate(ScanImage* image, bool lastInSeries);

    QString mFileName;
    QString mFilePath;
    FileVersion mFileVersion;
    FolderMedium mFileMedium;
    ApplicationWindow* mMainWindow;
    bool mDefaultProtocolMode = false;
    bool mModalEditing = false;
    std::unique_ptr<ProtocolSettings> mEdited;
    std::unique_ptr<ProtocolSettings> mSaved;
    QStackedWidget* mLeftStack = nullptr;
    FittingScrollArea* mRunControlArea = nullptr;
    StepSelectorWidget* mStepSelector = nullptr;
    RunControlWidget* mRunControl = nullptr;
    ProtocolStepsStack* mStepsStack = nullptr;
    QStackedWidget* mRightStack = nullptr;
    RunStatusWidget* mRunStatus = nullptr;
    std::unique_ptr<StateMachine> mMachine;
    Imager* mImager = nullptr;
    ScanDataItem* mResultDocument = nullptr;
    QString mResultName;
    QList<ScanDataItem*> mSamDocuments;
    bool mMouseTracking = false;
    bool mSamChoiceMade = false;
    QElapsedTimer mRunTimer;
    int mPollTimerId = 0;
    QEventLoop mEventLoop;
    // The image the preview shows; owned here, never by the view.
    std::unique_ptr<OstrelNative::RawImage> mPreviewImage;
};

Q_DECLARE_METATYPE(ProtocolWindow::EProtocolStep)
