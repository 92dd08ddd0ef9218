// The "Operations History" tool window: the undo list of the active
// document; choosing an entry moves the document's stack to that point.
#pragma once

#include <QWidget>

class ApplicationWindow;
class DocumentWindow;
class QUndoView;

class UndoViewWindow : public QWidget
{
    Q_OBJECT

public:
    UndoViewWindow(ApplicationWindow* applicationWindow, QWidget* parent = nullptr);

    QUndoView* undoView() const { return mUndoView; }

public slots:
    void onActiveDocumentChanged(DocumentWindow* window, DocumentWindow* previous);

private:
    QUndoView* mUndoView = nullptr;
};
