/*
 * Shows the undo stack of whichever document is active, following the application window's change
 * signal from construction until the window is closed.
 */
#include "app/UndoViewWindow.h"

#include "app/DocumentWindow.h"
#include "document/UndoStack.h"
#include "widgets/ApplicationWindow.h"

#include <QHBoxLayout>
#include <QUndoView>

UndoViewWindow::UndoViewWindow(ApplicationWindow* applicationWindow, QWidget* parent)
    : QWidget(parent, Qt::Tool)
{
    // Closing destroys the window, so a plain pointer kept to it dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Operations History"));
    mUndoView = new QUndoView(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mUndoView);
    if (applicationWindow) {
        connect(applicationWindow, &ApplicationWindow::activeDocumentChanged, this,
                &UndoViewWindow::onActiveDocumentChanged);
        // The signal reports only later changes, so a document that is already active is taken up
        // here.
        if (DocumentWindow* active = applicationWindow->activeDocumentWindow())
            onActiveDocumentChanged(active, nullptr);
    }
}

UndoViewWindow::~UndoViewWindow() = default;

void UndoViewWindow::onActiveDocumentChanged(DocumentWindow* current, DocumentWindow*)
{
    // A null stack empties the list when no document is active.
    mUndoView->setStack(current ? current->undoStack() : nullptr);
}
