#include "widgets/ToolkitFileDialog.h"

#include "saving/PathAnswers.h"
#include "widgets/SaveFileDialog.h"
#include "widgets/ToolkitFileModels.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHash>
#include <QHeaderView>
#include <QSettings>
#include <QSplitter>
#include <QTreeView>
#include <QUrl>

const char kParentAsksBeforeReplacing[] = "lumisto_asksBeforeReplacing";

namespace {

// Where the toolkit keeps what its file dialogs remember, and the older form
// of it that it restores when that group is missing.
const QString kToolkitSettings = QStringLiteral("QtProject");
const QString kGroup = QStringLiteral("FileDialog");
const QString kOlderState = QStringLiteral("Qt/filedialog");
const QString kShortcuts = QStringLiteral("shortcuts");
const QString kHistory = QStringLiteral("history");

// The toolkit shows no more of its history than this.
constexpr int kHistoryShown = 5;

} // namespace

ToolkitFileDialog::ToolkitFileDialog(DialogHandler::FileKind kind, QWidget* parent, const QString& caption,
                                     const QString& directory, const QString& filter, const QString& selectedFilter)
    : mKind(kind)
{
    QSettings toolkit(QSettings::UserScope, kToolkitSettings);
    toolkit.beginGroup(kGroup);
    for (const QString& key : toolkit.childKeys())
        mRemembered.insert(key, toolkit.value(key));
    toolkit.endGroup();
    mOlderState = toolkit.value(kOlderState);
    // Without them the dialog restores nothing; it reads the same settings
    // object's state, so nothing reaches the disk before they are back.
    toolkit.remove(kGroup);
    toolkit.remove(kOlderState);

    if (kind == DialogHandler::FileKind::SaveFile) {
        mDialog = std::make_unique<SaveFileDialog>(parent, caption, directory, filter, selectedFilter);
    } else {
        // A plain toolkit dialog: the desktop's own where the toolkit has one.
        mDialog = std::make_unique<QFileDialog>(parent, caption, directory, filter);
        switch (kind) {
        case DialogHandler::FileKind::OpenFiles:
            mDialog->setFileMode(QFileDialog::ExistingFiles);
            break;
        case DialogHandler::FileKind::OpenFile:
            mDialog->setFileMode(QFileDialog::ExistingFile);
            break;
        case DialogHandler::FileKind::ExistingDirectory:
            mDialog->setFileMode(QFileDialog::Directory);
            mDialog->setOption(QFileDialog::ShowDirsOnly, true);
            break;
        case DialogHandler::FileKind::SaveFile:
            break;
        }
        if (!selectedFilter.isEmpty())
            mDialog->selectNameFilter(selectedFilter);
    }

    // Back as they were: a program that ends with the dialog open leaves the
    // toolkit's memory whole.
    toolkit.beginGroup(kGroup);
    for (auto it = mRemembered.cbegin(); it != mRemembered.cend(); ++it)
        toolkit.setValue(it.key(), it.value());
    toolkit.endGroup();
    if (mOlderState.isValid())
        toolkit.setValue(kOlderState, mOlderState);

    giveAnsweringPlaces();
    // The desktop's own dialog has none.
    if (auto* model = mDialog->findChild<QFileSystemModel*>())
        ToolkitFileModels::watch(model);
}

ToolkitFileDialog::~ToolkitFileDialog()
{
    // Its file model may still be looking at a share mounted in the folder it
    // showed: it goes on its own once that look ends, and the window goes on.
    ToolkitFileModels::release(mDialog.get());
    // The dialog writes what it remembers as it goes: the places it was not
    // given are put back beside them.
    mDialog.reset();
    if (mHeldShortcuts.isEmpty() && mHeldHistory.isEmpty())
        return;
    QSettings toolkit(QSettings::UserScope, kToolkitSettings);
    toolkit.beginGroup(kGroup);
    if (!mHeldShortcuts.isEmpty()) {
        QStringList shortcuts = toolkit.value(kShortcuts).toStringList();
        for (const QString& shortcut : qAsConst(mHeldShortcuts)) {
            if (!shortcuts.contains(shortcut))
                shortcuts.append(shortcut);
        }
        toolkit.setValue(kShortcuts, shortcuts);
    }
    if (!mHeldHistory.isEmpty()) {
        // Older than anything the dialog added.
        QStringList history = toolkit.value(kHistory).toStringList();
        for (auto it = mHeldHistory.crbegin(); it != mHeldHistory.crend(); ++it) {
            if (!history.contains(*it))
                history.prepend(*it);
        }
        toolkit.setValue(kHistory, history);
    }
}

void ToolkitFileDialog::giveAnsweringPlaces()
{
    const QStringList shortcuts = mRemembered.value(kShortcuts).toStringList();
    const QStringList history = mRemembered.value(kHistory).toStringList();
    QStringList paths;
    for (const QString& entry : shortcuts + history) {
        const QUrl url(entry);
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    const QVector<PathAnswers::Answer> answers = PathAnswers::shared().look(paths, PathAnswers::kBound);
    QHash<QString, bool> answered;
    for (int i = 0; i < paths.size(); ++i)
        answered.insert(paths.at(i), answers.at(i) != PathAnswers::Answer::NotAnswered);

    if (mRemembered.contains(kShortcuts)) {
        QList<QUrl> sidebar;
        for (const QString& entry : shortcuts) {
            const QUrl url(entry);
            if (url.isLocalFile() && !answered.value(url.toLocalFile()))
                mHeldShortcuts.append(entry);
            else
                sidebar.append(url);
        }
        mDialog->setSidebarUrls(sidebar);
    }
    QStringList shown;
    for (const QString& entry : history) {
        const QUrl url(entry);
        if (!url.isLocalFile())
            continue;
        if (answered.value(url.toLocalFile()))
            shown.append(url.toLocalFile());
        else
            mHeldHistory.append(entry);
    }
    if (shown.size() > kHistoryShown)
        shown = shown.mid(shown.size() - kHistoryShown);
    mDialog->setHistory(shown);

    if (mRemembered.value(QStringLiteral("viewMode")).toString() == QLatin1String("List"))
        mDialog->setViewMode(QFileDialog::List);
    else if (mRemembered.contains(QStringLiteral("viewMode")))
        mDialog->setViewMode(QFileDialog::Detail);
    // The desktop's own dialog has neither.
    if (auto* tree = mDialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const QByteArray header = mRemembered.value(QStringLiteral("treeViewHeader")).toByteArray();
        if (!header.isEmpty())
            tree->header()->restoreState(header);
    }
    bool widthGiven = false;
    const int width = mRemembered.value(QStringLiteral("sidebarWidth")).toInt(&widthGiven);
    auto* splitter = mDialog->findChild<QSplitter*>(QStringLiteral("splitter"));
    if (splitter && widthGiven && width >= 0) {
        QList<int> sizes = splitter->sizes();
        if (sizes.size() >= 2) {
            sizes[1] += sizes.at(0) - width;
            sizes[0] = width;
            splitter->setSizes(sizes);
        }
    }
}

QStringList ToolkitFileDialog::run(QString* selectedFilter)
{
    if (mDialog->exec() != QDialog::Accepted)
        return QStringList();
    if (selectedFilter)
        *selectedFilter = mDialog->selectedNameFilter();
    if (mKind == DialogHandler::FileKind::SaveFile) {
        const QString chosen = static_cast<SaveFileDialog&>(*mDialog).chosenFile();
        return chosen.isEmpty() ? QStringList() : QStringList(chosen);
    }
    const QStringList chosen = mDialog->selectedFiles();
    return mKind == DialogHandler::FileKind::OpenFiles ? chosen : QStringList(chosen.mid(0, 1));
}
