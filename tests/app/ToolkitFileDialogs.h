// The toolkit's own file dialogs, made as the program makes them, for tests
// of what they wait for while a share stalls: each is shown, looked at and
// cancelled, and what it showed and whether it closed while the share still
// stalled are kept. Nothing here bounds a time: a window that waits for the
// share is still held when the share's watchdog lets it go, and only that
// fails a test, never a slow machine.
#pragma once

#include "ShownMainWindow.h"
#include "StalledShare.h"

#include "widgets/Dialogs.h"
#include "widgets/ToolkitFileDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

// How long a test's share stalls: far longer than a whole test takes on the
// busiest machine, so whatever waits for the share is still held when the
// watchdog lets it go.
inline constexpr std::chrono::minutes kStall{10};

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

// Runs `act` on the window's thread while the share stalls: the window must
// come back to its events before the watchdog lets the share go.
inline ::testing::AssertionResult answersWhileStalled(const StalledShare& share, const std::function<void()>& act)
{
    const qint64 held = heldFor(act);
    if (share.wasReleasedByWatchdog())
        return ::testing::AssertionFailure() << "the window waited for the share (held " << held << " ms)";
    return ::testing::AssertionSuccess() << "held " << held << " ms";
}

// Runs the event loop until `condition` holds or the watchdog let the share go.
inline bool waitWhileStalled(const StalledShare& share, const std::function<bool()>& condition)
{
    while (!condition() && !share.wasReleasedByWatchdog())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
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

// A handler put in front of the fixture's script while it lives: every box and
// dialog goes on to the script but what the handler deriving from it takes.
class InFrontOfScript : public DialogHandler
{
public:
    InFrontOfScript() { mScript = Dialogs::setHandler(this); }
    ~InFrontOfScript() override { Dialogs::setHandler(mScript); }
    InFrontOfScript(const InFrontOfScript&) = delete;
    InFrontOfScript& operator=(const InFrontOfScript&) = delete;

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
        return mScript->files(kind, parent, caption, directory, filter, selectedFilter);
    }

protected:
    DialogHandler* mScript = nullptr;
};

// The toolkit's file dialogs as the program makes them: each is shown and,
// once up (and, when a name is awaited, once its list shows that name),
// cancelled, recording what it showed and whether it closed while the share
// still stalled. Every other box goes to the fixture's script.
class ToolkitFileDialogs final : public InFrontOfScript
{
public:
    struct Shown
    {
        QString folder;
        QList<QUrl> sidebar;
        QStringList history;
        QStringList listed;
        bool closedWhileStalled = false;
    };

    explicit ToolkitFileDialogs(const StalledShare& share) : mShare(share) {}

    const QList<Shown>& shown() const { return mShown; }
    void awaitListed(const QString& name) { mAwaited = name; }

    QStringList files(FileKind kind, QWidget* parent, const QString& caption, const QString& directory,
                      const QString& filter, QString* selectedFilter) override
    {
        auto made = std::make_unique<ToolkitFileDialog>(kind, parent, caption, directory, filter,
                                                        selectedFilter ? *selectedFilter : QString());
        QFileDialog& dialog = made->dialog();
        dialog.show();
        waitFor([&dialog] { return dialog.isVisible(); });
        QApplication::processEvents();
        if (!mAwaited.isEmpty())
            waitWhileStalled(mShare, [&] { return listedIn(dialog).contains(mAwaited); });
        Shown shown{dialog.directory().absolutePath(), dialog.sidebarUrls(), dialog.history(), listedIn(dialog)};
        dialog.reject();
        made.reset();
        shown.closedWhileStalled = !mShare.wasReleasedByWatchdog();
        mShown.append(shown);
        return QStringList();
    }

private:
    const StalledShare& mShare;
    QList<Shown> mShown;
    QString mAwaited;
};
