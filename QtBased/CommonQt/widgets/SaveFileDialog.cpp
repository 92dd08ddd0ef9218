#include "widgets/SaveFileDialog.h"

#include "widgets/Dialogs.h"
#include "widgets/ToolkitFileDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The file's own name: what follows the last separator.
QString ownName(const QString& name)
{
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

// Spaces after a typed name cannot be seen in the field; kept, they would
// stand between the name and its extension and hide the extension it has.
QString withoutTrailingSpaces(const QString& name)
{
    const QString own = ownName(name);
    int kept = own.size();
    while (kept > 0 && own.at(kept - 1).isSpace())
        --kept;
    return kept == 0 ? name : name.left(name.size() - (own.size() - kept));
}

// The length, with its dot, of the longest of suffixes that ends own (case
// ignored), or 0 when none does.
int endingSuffixLength(const QString& own, const QStringList& suffixes)
{
    int longest = 0;
    for (const QString& suffix : suffixes) {
        if (own.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
            longest = std::max(longest, int(suffix.size()) + 1);
    }
    return longest;
}

// A filter's extensions with the other spelling of each that has one: a
// file named "gel.tiff" is of the type "*.tif" stands for.
QStringList formatSuffixes(const QString& filter)
{
    static const QList<QStringList> spellings{
        {QStringLiteral("tif"), QStringLiteral("tiff")},
        {QStringLiteral("jpg"), QStringLiteral("jpeg")},
    };
    QStringList suffixes = SaveFileDialog::filterSuffixes(filter);
    const QStringList own = suffixes;
    for (const QString& suffix : own) {
        for (const QStringList& same : spellings) {
            if (same.contains(suffix, Qt::CaseInsensitive))
                suffixes += same;
        }
    }
    return suffixes;
}

// The length, with its dot, of the longest extension of one of the filters'
// file types that ends own, or 0 when none does.
int formatSuffixLength(const QString& own, const QStringList& filters)
{
    int longest = 0;
    for (const QString& filter : filters)
        longest = std::max(longest, endingSuffixLength(own, formatSuffixes(filter)));
    return longest;
}

} // namespace

SaveFileDialog::SaveFileDialog(QWidget* parent, const QString& caption, const QString& directory,
                               const QString& filter, const QString& selectedFilter)
    // Given the place from the start: made without one, the toolkit would
    // first look at the folder it last visited, wherever that lies.
    : QFileDialog(parent, caption, directory.isEmpty() ? QDir::currentPath() : directory)
{
    // Set before anything else, so the widgets are the dialog's from the start.
    setOption(QFileDialog::DontUseNativeDialog, true);
    // The question is asked below, about the name with its extension.
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    if (!filter.isEmpty())
        setNameFilter(filter);
    // Before a name is shown: the toolkit renames the shown name on any
    // choice of filter.
    if (!selectedFilter.isEmpty() && nameFilters().contains(selectedFilter))
        selectNameFilter(selectedFilter);
    const QFileInfo start(directory.isEmpty() ? QDir::currentPath() : directory);
    if (start.isDir()) {
        setDirectory(start.absoluteFilePath());
    } else {
        setDirectory(start.absolutePath());
        selectFile(start.fileName());
    }
    mNameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (auto* types = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        // The toolkit's own answer to a chosen filter would put the new
        // extension after the last dot of whatever was typed; ours replaces it.
        QObject::disconnect(types, SIGNAL(activated(int)), this, nullptr);
        connect(types, QOverload<int>::of(&QComboBox::activated), this, &SaveFileDialog::useFilter);
    }
}

QString SaveFileDialog::chosenFile() const
{
    return result() == QDialog::Accepted ? mChosen : QString();
}

void SaveFileDialog::useFilter(int index)
{
    const QStringList filters = nameFilters();
    if (index < 0 || index >= filters.size())
        return;
    const QString typed = mNameEdit ? mNameEdit->text() : QString();
    // Lists the filter's files; the toolkit renames the name on the way, so
    // the name is put back as it follows the filter.
    selectNameFilter(filters.at(index));
    if (!mNameEdit)
        return;
    const QString name = nameAfterFilterSwitch(typed, filters, filters.at(index));
    if (mNameEdit->text() != name)
        mNameEdit->setText(name);
}

void SaveFileDialog::accept()
{
    // With no default suffix set, the toolkit gives the typed text as a path
    // (in the dialog's folder, "~" expanded) and nothing more.
    const QString typed = selectedFiles().value(0);
    if (typed.isEmpty() || QFileInfo(typed).isDir()) {
        // The toolkit opens a folder.
        QFileDialog::accept();
        return;
    }
    const QString file = nameUnderFilter(typed, nameFilters(), selectedNameFilter());
    const QFileInfo info(file);
    if (info.isDir()) {
        // The user named no folder: only the extension made the name a
        // folder's, and entering it would send the next Save into it.
        Dialogs::warning(this, windowTitle(),
                         tr("%1 is a folder.\nPlease choose another name.").arg(info.fileName()), QMessageBox::Ok);
        return;
    }
    // A parent that asks when it writes the file is asked once, not twice.
    const bool parentAsks = parentWidget() && parentWidget()->property(kParentAsksBeforeReplacing).toBool();
    if (!parentAsks && info.exists()
        && Dialogs::warning(this, windowTitle(),
                            QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return;
    mChosen = file;
    QDialog::accept();
}

QStringList SaveFileDialog::filterSuffixes(const QString& filter)
{
    // "Name (*.a *.b)", or the patterns alone.
    static const QRegularExpression patternsInParentheses(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = patternsInParentheses.match(filter);
    const QString patterns = match.hasMatch() ? match.captured(1) : filter;
    static const QRegularExpression plainSuffix(QStringLiteral("^\\*\\.([^*?\\[\\]]+)$"));
    QStringList suffixes;
    const QStringList list = patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& pattern : list) {
        if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*"))
            return QStringList();
        const QRegularExpressionMatch plain = plainSuffix.match(pattern);
        if (plain.hasMatch())
            suffixes.append(plain.captured(1));
        else if (suffixes.isEmpty())
            return QStringList();
    }
    return suffixes;
}

QString SaveFileDialog::nameUnderFilter(const QString& name, const QStringList& filters, const QString& filter)
{
    const QStringList suffixes = filterSuffixes(filter);
    if (suffixes.isEmpty() || ownName(name).isEmpty())
        return name;
    const QString trimmed = withoutTrailingSpaces(name);
    const QString own = ownName(trimmed);
    // A name that ends with the extension of any of the dialog's file types
    // names its type itself; the caller writes what the extension says.
    if (formatSuffixLength(own, filters + QStringList(filter)) > 0)
        return trimmed;
    // A name typed up to its dot already waits for the extension.
    if (own.endsWith(QLatin1Char('.')))
        return trimmed + suffixes.first();
    return trimmed + QLatin1Char('.') + suffixes.first();
}

QString SaveFileDialog::nameAfterFilterSwitch(const QString& name, const QStringList& filters, const QString& filter)
{
    const QStringList wanted = filterSuffixes(filter);
    if (wanted.isEmpty())
        return name;
    const QString trimmed = withoutTrailingSpaces(name);
    // Of the extensions that end the name, the longest goes.
    const int replaced = formatSuffixLength(ownName(trimmed), filters);
    if (replaced == 0)
        return name;
    return trimmed.left(trimmed.size() - replaced) + QLatin1Char('.') + wanted.first();
}
