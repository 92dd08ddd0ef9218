// A main window for the result-window tests: it knows one active document
// and announces changes as the shell does. Document windows are stood in for
// by handles that only identify a document; nothing reads through them.
#pragma once

#include "document/ScanDataItem.h"
#include "widgets/ApplicationWindow.h"

namespace LumistoTest {

class FakeApplicationWindow : public ApplicationWindow
{
public:
    static DocumentWindow* windowOf(ScanDataItem* document) { return reinterpret_cast<DocumentWindow*>(document); }

    // Makes the document active (null: none) and announces it.
    void activate(ScanDataItem* document)
    {
        DocumentWindow* previous = mActive;
        mActive = document ? windowOf(document) : nullptr;
        emit activeDocumentChanged(mActive, previous);
    }

    DocumentWindow* activeDocumentWindow() override { return mActive; }
    ScanDataItem* documentOf(DocumentWindow* window) const override
    {
        return reinterpret_cast<ScanDataItem*>(window);
    }
    DocumentWindow* createDocumentWindow(ScanDataItem*, bool, bool) override { return nullptr; }
    DocumentWindow* findDocumentWindow(ScanDataItem*) override { return nullptr; }
    bool closeDocumentWindow(DocumentWindow*) override { return false; }
    void closeAllWindows() override {}
    void closeSubWindow(QWidget*) override {}
    ProtocolWindow* findProtocolWindow(ProtocolWindow*) override { return nullptr; }
    ProtocolWindow* activeProtocolWindow() override { return nullptr; }
    ProtocolWindow* createProtocolWindow(const ProtocolSettings&, const QString&, const QString&, int, bool) override
    {
        return nullptr;
    }
    bool closeProtocolWindow(ProtocolWindow*) override { return false; }
    QPrinter* printer() override { return nullptr; }
    QPrinter* setPrinter(QPrinter*) override { return nullptr; }
    StatusBar* appStatusBar() override { return nullptr; }
    void applyColorSettings(const ColorSettings&) override {}
    FileManager* fileManager() override { return nullptr; }
    FileIO* fileIO() override { return nullptr; }
    StandardsManager* standardsManager() override { return nullptr; }
    void setEditActionEnabled(int, bool) override {}

private:
    DocumentWindow* mActive = nullptr;
};

} // namespace LumistoTest
