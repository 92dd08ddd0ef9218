// Operations History: the undo list of the active document, floating over
// the main window. Choosing an entry takes the document back to that point.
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
    ~UndoViewWindow() override;

    QUndoView* undoView() const { return mUndoView; }

public slots:
    void onActiveDocumentChanged(DocumentWindow* current, DocumentWindow* previous);

private:
    QUndoView* mUndoView;
};
