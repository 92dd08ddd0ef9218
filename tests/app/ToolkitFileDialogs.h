// The toolkit's own file dialogs, made as the program makes them, for tests
// of what they wait for: each is shown, looked at and cancelled, and what it
// showed and how long it took to close are kept.
#pragma once

#include "ShownMainWindow.h"

#include "widgets/Dialogs.h"
#include "widgets/ToolkitFileDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

// How long the window's thread is held: from the act to the first turn of its
// event loop after it.
inline qint64 heldFor(const std::function<void()>& act)
{
    QElapsedTimer timer;
    timer.start();
    bool turned = false;
    QTimer::singleShot(0, [&turned] { turned = true; });
    act();
    waitFor([&turned] { return turned; });
    return timer.elapsed();
}

// The names a file dialog's list shows in the folder it shows.
inline QStringList listedIn(const QFileDialog& dialog)
{
    QStringList listed;
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!model)
        return listed;
    const QModelIndex folder = model->index(model->rootPath());
    for (int row = 0; row < model->rowCount(folder); ++row)
        listed.append(model->index(row, 0, folder).data().toString());
    return listed;
}

// The toolkit's file dialogs as the program makes them: each is shown and,
// once up (and, when a name is awaited, once its list shows that name or the
// wait's bound passed), cancelled, recording what it showed and how long it
// took to close. Every other box goes to the fixture's script.
class ToolkitFileDialogs final : public DialogHandler
{
public:
    struct Shown
    {
        QString folder;
        QList<QUrl> sidebar;
        QStringList history;
        QStringList listed;
        qint64 closedIn = 0;
    };

    ToolkitFileDialogs() { mScript = Dialogs::setHandler(this); }
    ~ToolkitFileDialogs() override { Dialogs::setHandler(mScript); }
    ToolkitFileDialogs(const ToolkitFileDialogs&) = delete;
    ToolkitFileDialogs& operator=(const ToolkitFileDialogs&) = delete;

    const QList<Shown>& shown() const { return mShown; }
    void awaitListed(const QString& name, qint64 within)
    {
        mAwaited = name;
        mAwaitedWithin = within;
    }

    QMessageBox::StandardButton message(MessageKind kind, QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        return mScript->message(kind, parent, title, text, buttons, defaultButton);
    }
    int run(QDialog& dialog) override { return mScript->run(dialog); }

    QStringList files(FileKind kind, QWidget* parent, const QString& caption, const QString& directory,
                      const QString& filter, QString* selectedFilter) override
    {
        auto made = std::make_unique<ToolkitFileDialog>(kind, parent, caption, directory, filter,
                                                        selectedFilter ? *selectedFilter : QString());
        QFileDialog& dialog = made->dialog();
        dialog.show();
        waitFor([&dialog] { return dialog.isVisible(); });
        QApplication::processEvents();
        if (!mAwaited.isEmpty()) {
            QElapsedTimer waited;
            waited.start();
            while (!listedIn(dialog).contains(mAwaited) && waited.elapsed() <= mAwaitedWithin)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        Shown shown{dialog.directory().absolutePath(), dialog.sidebarUrls(), dialog.history(), listedIn(dialog)};
        dialog.reject();
        QElapsedTimer closing;
        closing.start();
        made.reset();
        shown.closedIn = closing.elapsed();
        mShown.append(shown);
        return QStringList();
    }

private:
    DialogHandler* mScript = nullptr;
    QList<Shown> mShown;
    QString mAwaited;
    qint64 mAwaitedWithin = 0;
};
