#include "widgets/Dialogs.h"

#include "widgets/SaveFileDialog.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QDialog>

DialogHandler::~DialogHandler() = default;

QColor DialogHandler::color(const QColor& initial, QWidget* parent)
{
    return QColorDialog::getColor(initial, parent);
}

namespace {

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
        return QMessageBox::NoButton;
    }

    QStringList files(FileKind kind, QWidget* parent, const QString& caption, const QString& directory,
                      const QString& filter, QString* selectedFilter) override
    {
        QString one;
        switch (kind) {
        case FileKind::OpenFiles:
            return QFileDialog::getOpenFileNames(parent, caption, directory, filter, selectedFilter);
        case FileKind::OpenFile:
            one = QFileDialog::getOpenFileName(parent, caption, directory, filter, selectedFilter);
            break;
        case FileKind::SaveFile: {
            SaveFileDialog dialog(parent, caption, directory, filter, selectedFilter ? *selectedFilter : QString());
            if (dialog.exec() != QDialog::Accepted)
                return QStringList();
            if (selectedFilter)
                *selectedFilter = dialog.selectedNameFilter();
            one = dialog.chosenFile();
            break;
        }
        case FileKind::ExistingDirectory:
            one = QFileDialog::getExistingDirectory(parent, caption, directory);
            break;
        }
        return one.isEmpty() ? QStringList() : QStringList(one);
    }
};

RealDialogs gRealDialogs;
DialogHandler* gHandler = nullptr;

QString first(const QStringList& list)
{
    return list.isEmpty() ? QString() : list.first();
}

} // namespace

bool DialogHandler::integer(QWidget* parent, const QString& title, const QString& label, int value, int minimum,
                            int maximum, int step, int* result)
{
    bool ok = false;
    const int number = QInputDialog::getInt(parent, title, label, value, minimum, maximum, step, &ok);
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
    return confirmed ? result : QString();
}

DialogHandler& handler()
{
    return gHandler ? *gHandler : gRealDialogs;
}

DialogHandler* setHandler(DialogHandler* handler)
{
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
    return first(handler().files(DialogHandler::FileKind::OpenFile, parent, caption, directory, filter,
                                 selectedFilter));
}

QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& directory,
                             const QString& filter, QString* selectedFilter)
{
    return handler().files(DialogHandler::FileKind::OpenFiles, parent, caption, directory, filter, selectedFilter);
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                        QString* selectedFilter)
{
    return first(handler().files(DialogHandler::FileKind::SaveFile, parent, caption, directory, filter,
                                 selectedFilter));
}

QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& directory)
{
    return first(handler().files(DialogHandler::FileKind::ExistingDirectory, parent, caption, directory, QString(),
                                 nullptr));
}

QColor getColor(const QColor& initial, QWidget* parent)
{
    return handler().color(initial, parent);
}

} // namespace Dialogs
