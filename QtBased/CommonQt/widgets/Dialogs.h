// Every message box, question and file dialog of the program goes through
// here, so that tests can answer them and read what they said instead of
// racing a modal event loop. Production code never calls the static
// QMessageBox or QFileDialog functions directly.
//
// A file dialog starts at the directory it is given where that answers within
// PathAnswers' bound (a folder, or a name in a folder that answers); otherwise
// at the nearest folder that does (the documents folder where the place's
// share hangs). The handler, scripted or
// real, is given that place. The real dialogs are the toolkit's, made by
// ToolkitFileDialog.
#pragma once

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

class DialogHandler
{
public:
    enum class MessageKind { Information, Warning, Critical, Question };
    enum class FileKind { OpenFile, OpenFiles, SaveFile, ExistingDirectory };

    virtual ~DialogHandler();

    // A whole number asked for in the standard input dialog; false when the
    // user cancelled. The real dialog keeps the answer within the bounds.
    virtual bool integer(QWidget* parent, const QString& title, const QString& label, int value, int minimum,
                         int maximum, int step, int* result);
    // One of the items chosen in the standard input dialog; false when the
    // user cancelled.
    virtual bool item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                      int current, bool editable, QString* result);
    // Runs one of the program's own modal dialogs; its result code.
    virtual int run(QDialog& dialog);

    virtual QMessageBox::StandardButton message(MessageKind kind, QWidget* parent, const QString& title,
                                                const QString& text, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) = 0;

    // The chosen paths; empty when the user cancelled. selectedFilter may be null.
    virtual QStringList files(FileKind kind, QWidget* parent, const QString& caption, const QString& directory,
                              const QString& filter, QString* selectedFilter) = 0;

    // The colour chosen in the standard colour dialog; invalid when the user cancelled.
    virtual QColor color(const QColor& initial, QWidget* parent);
};

namespace Dialogs {

// The handler in force; the real dialogs unless a test installed its own.
DialogHandler& handler();
// Installs a handler (not owned) and returns the previous one; null restores the real dialogs.
DialogHandler* setHandler(DialogHandler* handler);

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// The number entered; ok (when given) tells whether the user confirmed.
int getInt(QWidget* parent, const QString& title, const QString& label, int value, int minimum, int maximum,
           int step = 1, bool* ok = nullptr);
// The item chosen; ok (when given) tells whether the user confirmed. An
// empty text when cancelled.
QString getItem(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                int current = 0, bool editable = true, bool* ok = nullptr);
// Runs a modal dialog of the program (exec), so tests can work it instead.
int exec(QDialog& dialog);

QString getOpenFileName(QWidget* parent, const QString& caption = QString(), const QString& directory = QString(),
                        const QString& filter = QString(), QString* selectedFilter = nullptr);
QStringList getOpenFileNames(QWidget* parent, const QString& caption = QString(),
                             const QString& directory = QString(), const QString& filter = QString(),
                             QString* selectedFilter = nullptr);
// The file's own name comes back ending with the chosen filter's extension
// (see SaveFileDialog); the dialog asked about that name before it returned.
QString getSaveFileName(QWidget* parent, const QString& caption = QString(), const QString& directory = QString(),
                        const QString& filter = QString(), QString* selectedFilter = nullptr);
QString getExistingDirectory(QWidget* parent, const QString& caption = QString(),
                             const QString& directory = QString());

QColor getColor(const QColor& initial, QWidget* parent);

} // namespace Dialogs
