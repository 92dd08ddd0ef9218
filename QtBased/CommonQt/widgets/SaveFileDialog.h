// The program's one save dialog. When it is accepted under a filter that
// stands for an extension, the file's own name (the last part of what was
// typed or proposed) gets that extension unless it already ends with one of
// the file types the dialog offers ("gel.png" or "gel.tiff" in a dialog of
// TIFF and PNG images stays as typed, and the caller writes the type its
// extension names); dots in folders, in a user's name or in a version number
// change nothing, a name typed up to a final dot takes the extension after
// that dot, and spaces after the name go. Only then does it look for a file
// of that name, so the question about replacing a file names the file that is
// really written, and a folder found there is named to the user, never
// entered: the user named no folder. On
// a change of filter, a name ending in an extension of one of the dialog's
// filters takes the new filter's in its place; any other name stays as typed.
// The toolkit's own rules look at the whole typed text (a default suffix is
// added only when the text holds no dot at all; a new filter replaces
// whatever follows the last dot), and a desktop's native dialog would ask
// about the name as typed, so this is always the toolkit's widget dialog
// with those two rules replaced. Its question goes through the dialog facade.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QLineEdit;

class SaveFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    // directory may name a file: its folder is shown and its name proposed.
    // selectedFilter, when one of the filters, is chosen at the start.
    SaveFileDialog(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                   const QString& selectedFilter = QString());

    // The name to save under, with the extension the dialog gave it; empty
    // until the dialog was accepted.
    QString chosenFile() const;

    // The extensions a filter such as "TIFF Images (*.tif *.tiff)" stands
    // for, the one given to a bare name first; none when a pattern allows
    // any file or the first is no plain extension.
    static QStringList filterSuffixes(const QString& filter);
    // The name the dialog of filters returns for name accepted under filter;
    // the scripted dialogs of the tests return the same.
    static QString nameUnderFilter(const QString& name, const QStringList& filters, const QString& filter);
    // The name the dialog shows for name once the user switched from one of
    // filters to filter.
    static QString nameAfterFilterSwitch(const QString& name, const QStringList& filters, const QString& filter);

public slots:
    void accept() override;

private:
    void useFilter(int index);

    QLineEdit* mNameEdit = nullptr;
    QString mChosen;
};
