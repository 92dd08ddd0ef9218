// The program's one save dialog. A name typed without an extension gets the
// one of the chosen filter before the dialog looks for a file of that name,
// so the question about replacing a file names the file that is really
// written; the extension follows the filter the user picks, and a filter
// that allows any file adds none. The toolkit's dialog does this only when
// told (a default suffix), and a desktop's native dialog would ask about the
// name as typed and get the extension only afterwards, so this is always the
// toolkit's own dialog. Its question goes through the dialog facade.
#pragma once

#include <QFileDialog>
#include <QString>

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

    // The extension a filter such as "TIFF Images (*.tif)" stands for: that
    // of its first pattern; empty when a pattern allows any file.
    static QString filterSuffix(const QString& filter);

public slots:
    void accept() override;

private:
    void followFilter(const QString& filter);
};
