/*
 * Sends message boxes, input, file and colour dialogs through one replaceable handler. The
 * functions in Dialogs ask handler() for the object in force at each call and fit its answer to
 * their own return values; the real object opens Qt's boxes or a ToolkitFileDialog. File requests
 * take one more step: answeringStart first checks the starting place through PathAnswers, so a
 * scripted handler and the real one both receive the checked place. The installed handler is a
 * single pointer shared by all callers, and null in it stands for the real dialogs.
 */
#include "widgets/Dialogs.h"

#include "saving/PathAnswers.h"
#include "settings/DataFolders.h"
#include "widgets/ToolkitFileDialog.h"

#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>

DialogHandler::~DialogHandler() = default;

QColor DialogHandler::color(const QColor& initial, QWidget* parent)
{
    return QColorDialog::getColor(initial, parent);
}

namespace {

// Fills in only the two pure methods; numbers, items, colours and the program's own dialogs use
// the base class versions. Another handler that leaves those alone therefore still opens a real
// modal dialog for them.
class RealDialogs final : public DialogHandler
{
public:
    QMessageBox::StandardButton message(MessageKind kind, QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override
    {
        switch (kind) {
        case MessageKind::Information:
            return QMessageBox::information(parent, title, text, buttons, defaultButton);
        case MessageKind::Warning:
            return QMessageBox::warning(parent, title, text, buttons, defaultButton);
        case MessageKind::Critical:
            return QMessageBox::critical(parent, title, text, buttons, defaultButton);
        case MessageKind::Question:
            return QMessageBox::question(parent, title, text, buttons, defaultButton);
        }
        // The switch has no default, so this is reached only for a value outside the four kinds.
        return QMessageBox::NoButton;
    }

    QStringList files(FileKind kind, QWidget* parent, const QString& caption, const QString& directory,
                      const QString& filter, QString* selectedFilter) override
    {
        // The dialog takes the starting filter as text, so a null pointer becomes an empty text
        // here; run gets the pointer itself, null or not.
        ToolkitFileDialog dialog(kind, parent, caption, directory, filter,
                                 selectedFilter ? *selectedFilter : QString());
        return dialog.run(selectedFilter);
    }
};

RealDialogs gRealDialogs;
DialogHandler* gHandler = nullptr;

QString first(const QStringList& list)
{
    // A cancelled dialog gives an empty list, which the callers that want a single path pass on as
    // an empty string.
    return list.isEmpty() ? QString() : list.first();
}

// Where a file dialog starts: the place the caller gave where it answers in
// time itself (a folder, or a name that answered as a file or as missing in a
// folder that answers), else the nearest folder that does; a save keeps its
// proposed name there where the place is gone, but not where it did not
// answer (whether it named a folder or a file is not known). A place that did
// not answer is never taken because the folder above it answers: above a
// share's mount point it always does. The toolkit looks at the place on the
// window's thread, and at the folder it last visited where the place is not
// there; either on a share that hangs would hold the window before the user
// could choose.
QString answeringStart(DialogHandler::FileKind kind, const QString& directory)
{
    using Answer = PathAnswers::Answer;
    // An empty directory stands for the current one. The path is made absolute and cleaned first,
    // so that taking the folder above cuts off exactly the last name and not just a trailing
    // slash: /data/scans/ becomes /data/scans, with /data above it.
    const QString path =
        QDir::cleanPath(QFileInfo(directory.isEmpty() ? QDir::currentPath() : directory).absoluteFilePath());
    const QString folder = QFileInfo(path).absolutePath();
    // Both places are asked about in one call, and the answers are read in the order of the list,
    // the place itself first.
    const QVector<Answer> answers = PathAnswers::shared().look({path, folder}, PathAnswers::kBound);
    const Answer own = answers.at(0);
    const Answer above = answers.at(1);
    if (own == Answer::Folder)
        return path;
    if (own == Answer::NotAnswered)
        return nearestExistingDir(path);
    // The place answered but is no folder; with a folder above it the whole path is kept, name
    // included, for every kind of dialog.
    if (above == Answer::Folder)
        return path;
    // For /data/scans/new.tif with /data/scans gone and /data the nearest folder, a save starts at
    // /data/new.tif and the other kinds at /data.
    const QString nearest = nearestExistingDir(folder);
    return kind == DialogHandler::FileKind::SaveFile && above != Answer::NotAnswered
        ? QDir(nearest).filePath(QFileInfo(path).fileName())
        : nearest;
}

QStringList files(DialogHandler::FileKind kind, QWidget* parent, const QString& caption, const QString& directory,
                  const QString& filter, QString* selectedFilter)
{
    return Dialogs::handler().files(kind, parent, caption, answeringStart(kind, directory), filter, selectedFilter);
}

} // namespace

bool DialogHandler::integer(QWidget* parent, const QString& title, const QString& label, int value, int minimum,
                            int maximum, int step, int* result)
{
    bool ok = false;
    const int number = QInputDialog::getInt(parent, title, label, value, minimum, maximum, step, &ok);
    // The caller's number is written only on confirmation, and a null result is allowed.
    if (ok && result)
        *result = number;
    return ok;
}

bool DialogHandler::item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                         int current, bool editable, QString* result)
{
    bool ok = false;
    const QString chosen = QInputDialog::getItem(parent, title, label, items, current, editable, &ok);
    if (ok && result)
        *result = chosen;
    return ok;
}

int DialogHandler::run(QDialog& dialog)
{
    return dialog.exec();
}

namespace Dialogs {

int exec(QDialog& dialog)
{
    return handler().run(dialog);
}

int getInt(QWidget* parent, const QString& title, const QString& label, int value, int minimum, int maximum,
           int step, bool* ok)
{
    // Starting from value means that a handler which confirms without writing a number gives the
    // starting value back.
    int result = value;
    const bool confirmed = handler().integer(parent, title, label, value, minimum, maximum, step, &result);
    if (ok)
        *ok = confirmed;
    return confirmed ? result : value;
}

QString getItem(QWidget* parent, const QString& title, const QString& label, const QStringList& items, int current,
                bool editable, bool* ok)
{
    QString result;
    const bool confirmed = handler().item(parent, title, label, items, current, editable, &result);
    if (ok)
        *ok = confirmed;
    // A text the handler wrote before it reported a cancel is dropped here. A caller that passes
    // no ok cannot tell a cancel from an empty text that was confirmed.
    return confirmed ? result : QString();
}

DialogHandler& handler()
{
    return gHandler ? *gHandler : gRealDialogs;
}

DialogHandler* setHandler(DialogHandler* handler)
{
    // The parameter hides the function handler() in here. Only the pointer is kept, so the object
    // must live for as long as it is installed. Handing back the previous one, null for the real
    // dialogs, lets nested installations be undone in reverse order.
    DialogHandler* previous = gHandler;
    gHandler = handler;
    return previous;
}

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton)
{
    return handler().message(DialogHandler::MessageKind::Information, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return handler().message(DialogHandler::MessageKind::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return handler().message(DialogHandler::MessageKind::Critical, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return handler().message(DialogHandler::MessageKind::Question, parent, title, text, buttons, defaultButton);
}

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                        QString* selectedFilter)
{
    return first(files(DialogHandler::FileKind::OpenFile, parent, caption, directory, filter, selectedFilter));
}

QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& directory,
                             const QString& filter, QString* selectedFilter)
{
    return files(DialogHandler::FileKind::OpenFiles, parent, caption, directory, filter, selectedFilter);
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                        QString* selectedFilter)
{
    return first(files(DialogHandler::FileKind::SaveFile, parent, caption, directory, filter, selectedFilter));
}

QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& directory)
{
    // Choosing a folder involves no name filter, so an empty filter and a null pointer go to the
    // handler.
    return first(files(DialogHandler::FileKind::ExistingDirectory, parent, caption, directory, QString(), nullptr));
}

QColor getColor(const QColor& initial, QWidget* parent)
{
    return handler().color(initial, parent);
}

} // namespace Dialogs
