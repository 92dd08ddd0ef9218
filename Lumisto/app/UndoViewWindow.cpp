#include "app/UndoViewWindow.h"

#include "app/DocumentWindow.h"
#include "document/UndoStack.h"
#include "widgets/ApplicationWindow.h"

#include <QHBoxLayout>
#include <QUndoView>

UndoViewWindow::UndoViewWindow(ApplicationWindow* applicationWindow, QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Operations History"));
    mUndoView = new QUndoView(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mUndoView);
    if (!applicationWindow)
        return;
    connect(applicationWindow, &ApplicationWindow::activeDocumentChanged, this,
            &UndoViewWindow::onActiveDocumentChanged);
    if (DocumentWindow* active = applicationWindow->activeDocumentWindow())
        mUndoView->setStack(active->undoStack());
}

void UndoViewWindow::onActiveDocumentChanged(DocumentWindow* window, DocumentWindow*)
{
    mUndoView->setStack(window ? window->undoStack() : nullptr);
}
