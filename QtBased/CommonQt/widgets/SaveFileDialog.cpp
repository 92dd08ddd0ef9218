#include "widgets/SaveFileDialog.h"

#include "widgets/Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

SaveFileDialog::SaveFileDialog(QWidget* parent, const QString& caption, const QString& directory,
                               const QString& filter, const QString& selectedFilter)
    : QFileDialog(parent, caption)
{
    // Set before anything else, so the widgets are the dialog's from the start.
    setOption(QFileDialog::DontUseNativeDialog, true);
    // The question is asked below, about the name with its extension.
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    if (!filter.isEmpty())
        setNameFilter(filter);
    const QFileInfo start(directory.isEmpty() ? QDir::currentPath() : directory);
    if (start.isDir()) {
        setDirectory(start.absoluteFilePath());
    } else {
        setDirectory(start.absolutePath());
        selectFile(start.fileName());
    }
    if (!selectedFilter.isEmpty() && nameFilters().contains(selectedFilter))
        selectNameFilter(selectedFilter);
    followFilter(selectedNameFilter());
    connect(this, &QFileDialog::filterSelected, this, &SaveFileDialog::followFilter);
}

QString SaveFileDialog::chosenFile() const
{
    if (result() != QDialog::Accepted)
        return QString();
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

void SaveFileDialog::followFilter(const QString& filter)
{
    setDefaultSuffix(filterSuffix(filter));
}

void SaveFileDialog::accept()
{
    // The chosen name already carries the default extension here.
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
        const QFileInfo info(files.first());
        if (info.exists() && !info.isDir()
            && Dialogs::warning(this, windowTitle(),
                                QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   != QMessageBox::Yes)
            return;
    }
    QFileDialog::accept();
}

QString SaveFileDialog::filterSuffix(const QString& filter)
{
    // "Name (*.a *.b)", or the patterns alone.
    static const QRegularExpression patternsInParentheses(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = patternsInParentheses.match(filter);
    const QString patterns = match.hasMatch() ? match.captured(1) : filter;
    static const QRegularExpression plainSuffix(QStringLiteral("^\\*\\.([^*?\\[\\]]+)$"));
    QString suffix;
    const QStringList list = patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& pattern : list) {
        if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*"))
            return QString();
        if (suffix.isEmpty()) {
            const QRegularExpressionMatch plain = plainSuffix.match(pattern);
            if (!plain.hasMatch())
                return QString();
            suffix = plain.captured(1);
        }
    }
    return suffix;
}
