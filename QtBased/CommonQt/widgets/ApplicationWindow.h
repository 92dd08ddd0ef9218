// The main window as the rest of the program sees it: the active document and
// protocol windows, opening, finding and closing them, the file controller, the
// registry of open documents, the standards keeper, the shared printer and the
// status bar. Lower layers reach the one main window through this interface
// (and theApplicationWindow), never through the class that implements it.
#pragma once

#include <QMainWindow>

class ColorSettings;
class DocumentWindow;
class FileIO;
class FileManager;
class ProtocolSettings;
class ProtocolWindow;
class QPrinter;
class ScanDataItem;
class StandardsManager;
class StatusBar;
class ZoomViewWidget;

class ApplicationWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Makes this window the one theApplicationWindow points at.
    explicit ApplicationWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ApplicationWindow() override;

    virtual DocumentWindow* activeDocumentWindow() = 0;
    // The document a document window shows; null for a null window. The
    // window class lives above this layer, so the shell answers for it.
    virtual ScanDataItem* documentOf(DocumentWindow* window) const;
    virtual DocumentWindow* createDocumentWindow(ScanDataItem* document, bool readOnly, bool isNew) = 0;
    virtual DocumentWindow* findDocumentWindow(ScanDataItem* document) = 0;
    virtual bool closeDocumentWindow(DocumentWindow* window) = 0;
    virtual void closeAllWindows() = 0;
    // Closes the sub-window whose content is the widget.
    virtual void closeSubWindow(QWidget* content) = 0;
    virtual ProtocolWindow* findProtocolWindow(ProtocolWindow* window) = 0;
    virtual ProtocolWindow* activeProtocolWindow() = 0;
    virtual ProtocolWindow* createProtocolWindow(const ProtocolSettings& settings, const QString& name,
                                                 const QString& path, int readOnly, bool show) = 0;
    virtual bool closeProtocolWindow(ProtocolWindow* window) = 0;
    // The printer every print, page set-up and report uses; made on first use.
    virtual QPrinter* printer() = 0;
    // Takes ownership of a new printer and returns the one in force.
    virtual QPrinter* setPrinter(QPrinter* printer) = 0;
    virtual StatusBar* appStatusBar() = 0;
    virtual void applyColorSettings(const ColorSettings& colors) = 0;
    virtual FileManager* fileManager() = 0;
    virtual FileIO* fileIO() = 0;
    virtual StandardsManager* standardsManager() = 0;
    // Kinds are the edit action codes: 0 undo, 1 redo, 2 copy, 3 cut, 4 paste,
    // 5 delete, 6 select all.
    virtual void setEditActionEnabled(int kind, bool enabled) = 0;

    // What the analysis tool boxes need of a document window they only know
    // by pointer: its zoom view (null once released), the window as a widget
    // (the parent of their boxes) and its title text without the modified
    // marker. Each answers null or empty for a null window.
    virtual ZoomViewWidget* zoomViewOf(DocumentWindow* window) const { Q_UNUSED(window); return nullptr; }
    virtual QWidget* widgetOf(DocumentWindow* window) const { Q_UNUSED(window); return nullptr; }
    virtual QString titleTextOf(DocumentWindow* window) const { Q_UNUSED(window); return QString(); }

signals:
    // The new active document window first, the previous one second; either may be null.
    void activeDocumentChanged(DocumentWindow* current, DocumentWindow* previous);
};

// The one main window; null until it is built and again once it is destroyed.
extern ApplicationWindow* theApplicationWindow;
