// The toolkit's file dialog as the program's dialogs run it, starting where
// the program says and only there.
//
// The toolkit keeps what its dialogs last showed in its own settings file
// (QtProject.conf: the folder last visited, the folders of its history and
// its sidebar) and, made anew, goes to that folder before it goes to the one
// it is given, looking at it on the window's thread; its sidebar and history
// look at theirs as they are filled. A folder on a share that stopped
// answering would hold the window there before the user had chosen anything.
// So the toolkit is given nothing of its own to restore: what it remembered
// is taken out of its settings while the dialog is made, the places of it
// that answer in time are given to the dialog (sidebar, history, view), and
// once the dialog is gone the places held back are put back beside what the
// dialog remembered. The desktop's own dialog, where the toolkit uses one, is
// made the same way.
//
// Its file model is the program's too (ToolkitFileModels): the folder it
// shows lists the entries that answer though a share mounted there hangs, and
// the dialog closes without waiting for the toolkit's look at that share.
#pragma once

#include "widgets/Dialogs.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class QFileDialog;
class QWidget;

// A parent that asks about a file it replaces when it writes it (the print
// dialog, when it prints) carries this property, true: the save dialog it
// opens then does not ask as well.
extern const char kParentAsksBeforeReplacing[];

class ToolkitFileDialog
{
public:
    // directory names the folder to start in, or a file in it whose name is
    // proposed; it has answered already (see Dialogs). selectedFilter, when
    // one of the filters, is chosen at the start.
    ToolkitFileDialog(DialogHandler::FileKind kind, QWidget* parent, const QString& caption,
                      const QString& directory, const QString& filter, const QString& selectedFilter);
    ~ToolkitFileDialog();
    ToolkitFileDialog(const ToolkitFileDialog&) = delete;
    ToolkitFileDialog& operator=(const ToolkitFileDialog&) = delete;

    QFileDialog& dialog() { return *mDialog; }

    // Runs the dialog; the chosen paths, empty when the user cancelled.
    // selectedFilter (may be null) gets the filter in force at the end.
    QStringList run(QString* selectedFilter);

private:
    void giveAnsweringPlaces();

    DialogHandler::FileKind mKind;
    // What the toolkit's settings held when the dialog was made.
    QVariantMap mRemembered;
    QVariant mOlderState;
    // Sidebar and history entries that did not answer in time.
    QStringList mHeldShortcuts;
    QStringList mHeldHistory;
    std::unique_ptr<QFileDialog> mDialog;
};
