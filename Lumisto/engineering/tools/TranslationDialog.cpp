/*
 * Carries out the translation work on a Lumisto source tree in steps that hand over nothing but
 * files on disk. Generating writes a _trans.pro profile beside each project, the updater runs
 * lupdate on these profiles, the upper-case step writes _trans.ts copies with capitals as
 * translations, and the release step compiles those copies into one .qm file. They are meant to
 * run in that order, and the shared path helpers let each find what the one before it wrote. Each
 * button checks the source root first, and a project that fails does not stop the others.
 */
#include "tools/TranslationDialog.h"
#include "ui_TranslationDialog.h"

#include "tools/UpdaterSummaryDialog.h"

#include "engineering/ProjectFileParser.h"
#include "saving/GuardedSaveFile.h"
#include "saving/SaveTexts.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextCodec>
#include <QTextStream>

#include <algorithm>

// Part of the .ts names, of the TRANSLATIONS line in the profiles and of the .qm name. These must
// agree, or one step looks for files that another wrote under a different name.
const QString languageSuffix = QStringLiteral("_zh_CN");
// Doubles as a marker: validateSourceRoot compares the field with this exact text and treats a
// match as nothing entered.
const QString sourceRootPlaceholder = QStringLiteral("<Enter source directory here>");

namespace {

// The limit of each single wait in runTool, not of the whole run: starting, finishing and the wait
// after a kill may take up to 30 seconds each, 90 together.
constexpr int kToolWaitMs = 30000;

// The base name up to the first dot, as the translation files are named.
QString baseOf(const QFileInfo& info)
{
    return info.fileName().section(QLatin1Char('.'), 0, 0);
}

// An unset variable, an empty one and one that names no folder all give an empty string, so
// callers test only for that. A relative value is resolved against the current directory.
QString existingFolderOf(const QByteArray& variable)
{
    const QString value = QString::fromLocal8Bit(qgetenv(variable.constData()));
    if (value.isEmpty())
        return QString();
    const QFileInfo info(value);
    return info.isDir() ? info.absoluteFilePath() : QString();
}

// Shows the wait cursor for the length of a scope, so that each way out of it, early returns
// included, restores the cursor. The widget must outlive the object. Copying is barred because a
// copy's end would unset the cursor too early.
class BusyCursor
{
public:
    explicit BusyCursor(QWidget* widget) : mWidget(widget) { mWidget->setCursor(Qt::WaitCursor); }
    ~BusyCursor() { mWidget->unsetCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    QWidget* mWidget;
};

} // namespace

// The project paths are relative to the source root. All of them must exist for a root to be
// accepted, and every step walks them in this order.
TranslationDialog::TranslationDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TranslationDialog>())
    , mProjectFiles{QStringLiteral("Lumisto/Lumisto.pro"), QStringLiteral("QtBased/CommonQt/CommonQt.pro"),
                    QStringLiteral("QtBased/InstrumentsQt/InstrumentsQt.pro"),
                    QStringLiteral("QtBased/QtSolutions/QtSolutions.pro")}
    , mLanguageSuffix(languageSuffix)
{
    ui->setupUi(this);
    ui->srcDirLineEdit->setText(initialSourceRoot());
    // Wide enough for the buttons' texts in the font in use.
    ui->generateButton->setMinimumWidth(std::max(ui->generateButton->minimumWidth(),
                                                 ui->generateButton->sizeHint().width()));
    // Read after the button's minimum has been raised, so the layout's minimum already includes
    // it. The height stays as it is.
    resize(std::max(width(), layout()->minimumSize().width()), height());
}

TranslationDialog::~TranslationDialog() = default;

QSize TranslationDialog::sizeHint() const
{
    return QSize(600, 400);
}

QSize TranslationDialog::minimumSizeHint() const
{
    return QSize(600, 400);
}

// Tries the environment variable first, then the folder three levels above the program, which must
// contain a Lumisto folder. A program in D:/Dev/out/x64/Release leads to D:/Dev. If neither fits,
// the placeholder is returned, which validation refuses.
QString TranslationDialog::initialSourceRoot() const
{
    const QString fromEnvironment = existingFolderOf("LUMISTO_SRC_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QDir up(QCoreApplication::applicationDirPath() + QStringLiteral("/../../../"));
    if (up.exists() && QFileInfo(up.filePath(QStringLiteral("./Lumisto"))).isDir())
        return QDir::cleanPath(up.absolutePath());
    return sourceRootPlaceholder;
}

// ---- Names

QString TranslationDialog::transProPath(const QString& projectFile)
{
    // Lumisto/Lumisto.pro gives Lumisto/Lumisto_trans.pro as an absolute path, so the profile lies
    // beside the project and never replaces it.
    const QFileInfo info(projectFile);
    return QStringLiteral("%1/%2_trans.pro").arg(info.absolutePath(), baseOf(info));
}

QString TranslationDialog::languageTsPath(const QString& projectFile)
{
    // This must match the TRANSLATIONS line that generateProfiles writes: Lumisto.pro leads to
    // Lumisto_zh_CN.ts in the same folder.
    const QFileInfo info(projectFile);
    return QStringLiteral("%1/%2%3.ts").arg(info.absolutePath(), baseOf(info), languageSuffix);
}

// Names the upper-case copy of a language file: Lumisto_zh_CN.ts becomes Lumisto_zh_CN_trans.ts.
// upperCaseTsFile writes under this name and runRelease reads it.
QString TranslationDialog::transTsPath(const QString& tsFile)
{
    const QFileInfo info(tsFile);
    return QStringLiteral("%1/%2_trans.ts").arg(info.absolutePath(), baseOf(info));
}

// Empty when QTDIR names no existing folder. Otherwise only the folder has been checked, not the
// file, so a caller that opens the file has to test for it.
QString TranslationDialog::qtTranslationSource()
{
    const QString qtFolder = existingFolderOf("QTDIR");
    if (qtFolder.isEmpty())
        return QString();
    return QStringLiteral("%1/translations/qt%2.ts").arg(qtFolder, languageSuffix);
}

QString TranslationDialog::compiledTranslationPath(const QString& sourceFolder)
{
    return QStringLiteral("%1/Lumisto%2.qm").arg(QFileInfo(sourceFolder).absoluteFilePath(), languageSuffix);
}

QString TranslationDialog::profileValue(const QString& path)
{
    // lupdate replaces "$(NAME)" by the environment variable in every file
    // name after the profile has been read, whatever the quoting.
    if (path.contains(QLatin1String("$(")))
        return QString();
    // A path made up only of the characters below goes in bare; any other is quoted. An empty path
    // is not plain either and comes out as a pair of quotes, not as the empty string that means
    // refusal.
    bool plain = !path.isEmpty();
    for (const QChar c : path) {
        const ushort code = c.unicode();
        // A line break would end the assignment in the middle of the name, and what follows would
        // be read as project text, so names with control characters are refused.
        if (code < 0x20 || code == 0x7f)
            return QString();
        const bool safe = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')
                          || code == '.' || code == '_' || code == '-' || code == '/' || code == '+';
        plain = plain && safe;
    }
    if (plain)
        return path;
    QString quoted(QLatin1Char('"'));
    // Characters with a meaning to the project reader get a backslash, the rest are copied. "Src/a
    // (1).cpp" becomes "Src/a \(1\).cpp" with its quotes, and "a#b.cpp" becomes
    // "a$${LITERAL_HASH}b.cpp".
    for (const QChar c : path) {
        switch (c.unicode()) {
        case '#':
            // A comment starts at "#" even inside quotes; the built-in
            // variable is the only way to write one.
            quoted += QLatin1String("$${LITERAL_HASH}");
            break;
        case '$':
        case '\\':
        case '"':
        case '\'':
        case '(':
        case ')':
        case '[':
        case ']':
        case '{':
        case '}':
            quoted += QLatin1Char('\\');
            quoted += c;
            break;
        default:
            quoted += c;
        }
    }
    quoted += QLatin1Char('"');
    return quoted;
}

// Makes the root absolute first, so a relative text in the field still gives tools with another
// working folder a usable path.
QString TranslationDialog::projectPath(const QString& sourceFolder, const QString& entry) const
{
    return QStringLiteral("%1/%2").arg(QFileInfo(sourceFolder).absoluteFilePath(), entry);
}

// ---- Buttons

void TranslationDialog::on_browseButton_clicked()
{
    const QString folder
        = Dialogs::getExistingDirectory(this, tr("Select root Lumisto source directory"), ui->srcDirLineEdit->text());
    if (!folder.isEmpty())
        ui->srcDirLineEdit->setText(QFileInfo(folder).absoluteFilePath());
}

void TranslationDialog::on_generateButton_clicked()
{
    const QString root = ui->srcDirLineEdit->text();
    if (validateSourceRoot(root))
        generateProfiles(root);
}

void TranslationDialog::on_upperButton_clicked()
{
    const QString root = ui->srcDirLineEdit->text();
    if (!validateSourceRoot(root))
        return;
    BusyCursor busy(this);
    convertToUpper(root);
}

void TranslationDialog::on_closeButton_clicked()
{
    accept();
}

void TranslationDialog::on_runUpdaterButton_clicked()
{
    const QString root = ui->srcDirLineEdit->text();
    if (validateSourceRoot(root))
        runUpdater(root);
}

void TranslationDialog::on_runReleaseButton_clicked()
{
    const QString root = ui->srcDirLineEdit->text();
    if (validateSourceRoot(root))
        runRelease(root);
}

// Tells two cases apart: an empty field or the placeholder puts the focus back on the field, while
// a folder that is missing or lacks one of the project files gets the second message. The loop
// stops at the first missing file. True means that every project file existed at this moment.
bool TranslationDialog::validateSourceRoot(const QString& text)
{
    if (text.isEmpty() || text == sourceRootPlaceholder) {
        Dialogs::warning(this, QStringLiteral("Unspecified source directory"),
                         QStringLiteral("Please enter the source directory before attempting to generate the "
                                        "translation profiles"),
                         QMessageBox::Ok);
        ui->srcDirLineEdit->setFocus();
        ui->srcDirLineEdit->selectAll();
        return false;
    }
    bool valid = QFileInfo(text).isDir();
    for (const QString& entry : mProjectFiles) {
        if (!valid)
            break;
        valid = QFileInfo::exists(projectPath(text, entry));
    }
    if (!valid) {
        Dialogs::warning(this, QStringLiteral("Invalid source directory"),
                         QStringLiteral("Make sure you've entered the root source directory to Lumisto which is "
                                        "typically \"Dev\" under \"Ostrelon\\Src\". Also verify that the most "
                                        "recent files have been retrieved from the version control system."),
                         QMessageBox::Ok);
    }
    return valid;
}

// ---- Steps

void TranslationDialog::generateProfiles(const QString& sourceFolder)
{
    QString summary = QStringLiteral("Profile Generation Summary:\n");
    {
        // The inner block ends before the summary opens, so the wait cursor is gone while the user
        // reads.
        BusyCursor busy(this);
        for (const QString& entry : mProjectFiles) {
            const QString project = projectPath(sourceFolder, entry);
            const QFileInfo projectInfo(project);
            // Checked again although the root was validated, since a file can vanish in between;
            // parsing starts only with a file that is there.
            if (!projectInfo.exists()) {
                summary += QStringLiteral("Skipped %1 :Failure - project file not found\n").arg(project);
                continue;
            }
            ProjectFileParser parser(ProjectFileParser::Win32);
            parser.parse(project);
            const QString profile = transProPath(project);
            const QString profileName = QFileInfo(profile).fileName();
            GuardedSaveFile file(profile);
            if (!file.open(QIODevice::WriteOnly)) {
                summary += withCause(QStringLiteral("%1 ---> %2 :Failure - Unable to open dest for writing")
                                         .arg(projectInfo.fileName(), profileName),
                                     saveFileFailure(file))
                         + QLatin1Char('\n');
                continue;
            }
            // The whole profile is built in memory first and written in one go.
            QByteArray text;
            QStringList leftOut;
            for (const ProjectFileParser::Entry& found : parser.entries()) {
                // lupdate evaluates the profile: a name goes in as a literal
                // value or not at all.
                const QString value = profileValue(found.path);
                if (value.isEmpty()) {
                    leftOut << found.path;
                    continue;
                }
                // Any kind other than sources and headers ends up under FORMS, so a new parser
                // kind needs its own case here.
                const char* prefix = found.kind == ProjectFileParser::Sources ? "SOURCES\t+= "
                                     : found.kind == ProjectFileParser::Headers ? "HEADERS\t+= "
                                                                               : "FORMS\t+= ";
                text += prefix;
                text += value.toLocal8Bit();
                text += "\r\n";
            }
            // The name has no folder, so it is taken relative to the profile, which lies beside
            // the project. For Lumisto.pro the line reads TRANSLATIONS = Lumisto_zh_CN.ts, the
            // file languageTsPath points to.
            text += QStringLiteral("\r\nTRANSLATIONS = %1%2.ts\r\n").arg(baseOf(projectInfo), mLanguageSuffix).toLocal8Bit();
            // Success is reported only after both the write and the commit; if the write fails,
            // the commit is not tried.
            if (!writeToSaveFile(file, text) || !commitSaveFile(file)) {
                summary += withCause(QStringLiteral("%1 ---> %2 :Failure - Unable to open dest for writing")
                                         .arg(projectInfo.fileName(), profileName),
                                     saveFileFailure(file))
                         + QLatin1Char('\n');
                continue;
            }
            summary += QStringLiteral("%1 ---> %2 :Successful\n").arg(projectInfo.fileName(), profileName);
            // Works on a copy of each name. Control characters become question marks, so a line
            // break in a name cannot split its summary line.
            for (QString name : leftOut) {
                for (QChar& c : name) {
                    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                        c = QLatin1Char('?');
                }
                // Both texts go into one arg call, which fills the places in a single pass; a "%1"
                // inside a file name stays as it is.
                summary += QStringLiteral("Left out of %1: %2 :Failure - lupdate cannot read the file name as written\n")
                               .arg(profileName, name);
            }
        }
    }
    Dialogs::information(this, QStringLiteral("Profile Generation"), summary, QMessageBox::Ok);
}

// Runs a program to its end and hands back its normal and error output as one text. The waits
// block the event loop, so the dialog does not react meanwhile. On false, output is left
// untouched. True says only that the tool finished; its own complaints are found in the text.
bool TranslationDialog::runTool(const QString& name, const QStringList& arguments, const QString& workingFolder,
                                QString& output) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    // The tool is found by the program search as a developer's shell would
    // find it, and gets its arguments one by one: no shell sees the folder
    // names.
    process.start(name, arguments);
    if (!process.waitForStarted(kToolWaitMs) || !process.waitForFinished(kToolWaitMs)) {
        // A tool that never started is already in the NotRunning state and needs no kill. One that
        // ran past the limit is ended here, and waited for, before the QProcess object goes away.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kToolWaitMs);
        }
        return false;
    }
    QByteArray bytes = process.readAll();
    // Only the output before the first zero byte is used: "abc", a zero and "def" give "abc".
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    output = QString::fromLocal8Bit(bytes);
    return true;
}

// Runs lupdate once per profile, in the profile's own folder. A missing profile adds a line to the
// summary and the next one is tried. The tool's output is appended after arg has done its work, so
// percent signs in it are not taken for places to fill.
void TranslationDialog::runUpdater(const QString& sourceFolder)
{
    QString summary;
    {
        BusyCursor busy(this);
        for (const QString& entry : mProjectFiles) {
            const QFileInfo profile(transProPath(projectPath(sourceFolder, entry)));
            if (!profile.exists()) {
                summary += QStringLiteral("Failure: %1 file doesn't exist. Click \"Generate Profiles\" to create "
                                          "the file.\n")
                               .arg(profile.fileName());
                continue;
            }
            QString output;
            if (runTool(QStringLiteral("lupdate"), {profile.absoluteFilePath()}, profile.absolutePath(), output))
                summary += QStringLiteral("LUpdate output (%1):\n").arg(profile.fileName()) + output;
            else
                summary += QStringLiteral("Failed to start LUpdate utility\n");
        }
    }
    UpdaterSummaryDialog dialog(this);
    dialog.setText(summary);
    Dialogs::exec(dialog);
}

// Unlike the updater, this makes a single lrelease call for all projects, because their upper-case
// files are merged into one .qm. Missing files are reported and left out, and the rest are still
// compiled.
void TranslationDialog::runRelease(const QString& sourceFolder)
{
    QString summary;
    QStringList arguments;
    {
        BusyCursor busy(this);
        for (const QString& entry : mProjectFiles) {
            const QFileInfo upper(transTsPath(languageTsPath(projectPath(sourceFolder, entry))));
            if (upper.exists())
                arguments.append(upper.absoluteFilePath());
            else
                summary += QStringLiteral("Failure: %1 file doesn't exist. Click \"Run Updater\" to create the "
                                          "file.\n")
                               .arg(upper.fileName());
        }
        // With no input at all lrelease is not started, and an existing .qm stays in place.
        if (!arguments.isEmpty()) {
            // The old translation goes first: what is there afterwards is what
            // this run compiled.
            const QString target = compiledTranslationPath(sourceFolder);
            QFile::remove(target);
            const QString qtSource = qtTranslationSource();
            if (qtSource.isEmpty())
                summary += QStringLiteral("Failed to find QT .ts file.\n");
            else
                arguments.append(transTsPath(qtSource));
            // The final order is -verbose, the .ts files, -qm, the target. The target must
            // directly follow -qm, so further inputs have to be appended before this line.
            arguments.append(QStringLiteral("-qm"));
            arguments.append(target);
            arguments.prepend(QStringLiteral("-verbose"));
            QString output;
            // No working folder is needed, as the input and target paths are absolute.
            if (runTool(QStringLiteral("lrelease"), arguments, QString(), output))
                summary += output;
            else
                summary += QStringLiteral("Failed to start LRelease utility\n");
        }
    }
    UpdaterSummaryDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Release Utility Results Summary"));
    dialog.setText(summary);
    Dialogs::exec(dialog);
}

// Converts the language file of each project and, if present, Qt's own. A file that fails has
// already shown its message in upperCaseTsFile and simply gets no summary line; the others go on.
// A missing Qt file is passed over silently, being optional.
void TranslationDialog::convertToUpper(const QString& sourceFolder)
{
    QString summary = QStringLiteral("Conversion Summary:\n");
    auto convert = [&](const QString& path) {
        // Fresh for each file, since upperCaseTsFile adds to the counters and does not reset them.
        int count = 0;
        int words = 0;
        if (upperCaseTsFile(QFileInfo(path).absoluteFilePath(), count, words))
            summary += tr("%1    Count: %2   Word Count: %3\n").arg(QFileInfo(path).fileName()).arg(count).arg(words);
    };
    for (const QString& entry : mProjectFiles)
        convert(languageTsPath(projectPath(sourceFolder, entry)));
    const QString qtSource = qtTranslationSource();
    if (!qtSource.isEmpty() && QFileInfo::exists(qtSource))
        convert(qtSource);
    Dialogs::information(this, QStringLiteral("Summary"), summary, QMessageBox::Ok);
}

// Loads the file as a tree, sets each message's translation to its source text in capitals, and
// saves the tree under the transTsPath name; the input itself is not changed. Each failure shows
// its own message before false is returned, so callers need not report it.
bool TranslationDialog::upperCaseTsFile(const QString& path, int& count, int& wordCount)
{
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        Dialogs::information(this, tr("Error"), tr("Unable to open file '%1'.").arg(path), QMessageBox::Ok);
        return false;
    }
    QDomDocument document;
    QString error;
    int line = 0;
    int column = 0;
    if (!document.setContent(&input, &error, &line, &column)) {
        input.close();
        Dialogs::information(this, tr("Error"),
                             tr("Unable to read file.\n%1\nline: %2 column: %3").arg(error).arg(line).arg(column),
                             QMessageBox::Ok);
        return false;
    }
    input.close();

    const QDomElement root = document.documentElement();
    for (QDomElement context = root.firstChildElement(); !context.isNull();
         context = context.nextSiblingElement()) {
        for (QDomElement message = context.firstChildElement(QStringLiteral("message")); !message.isNull();
             message = message.nextSiblingElement(QStringLiteral("message"))) {
            // A numerus message is expected to hold numerusform elements in its translation. The
            // new translation is plain text, so the mark has to go.
            message.removeAttribute(QStringLiteral("numerus"));
            const QString upper = message.firstChildElement(QStringLiteral("source")).text().toUpper();
            ++count;
            ++wordCount;
            for (const QString& piece : upper.split(QLatin1Char(' '), Qt::KeepEmptyParts)) {
                if (!piece.isEmpty())
                    ++wordCount;
            }
            // The old element is removed whole, along with attributes such as type="unfinished"
            // and any child elements; the new one starts bare. A message without a translation
            // simply gains one.
            const QDomElement old = message.firstChildElement(QStringLiteral("translation"));
            if (!old.isNull())
                message.removeChild(old);
            QDomElement translation = document.createElement(QStringLiteral("translation"));
            message.appendChild(translation);
            translation.appendChild(document.createTextNode(upper));
        }
    }

    GuardedSaveFile file(transTsPath(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        Dialogs::information(this, tr("Error"), tr("Unable to create file.\n%1").arg(saveFileFailure(file)),
                             QMessageBox::Ok);
        return false;
    }
    {
        // The stream buffers its text and flushes it when destroyed. This block must therefore end
        // before the commit, or the tail of the document could be missing from the saved file.
        QTextStream stream(&file);
        stream.setCodec("UTF-8");
        document.save(stream, 1);
    }
    if (!commitSaveFile(file)) {
        Dialogs::information(this, tr("Error"), tr("Unable to create file.\n%1").arg(saveFileFailure(file)),
                             QMessageBox::Ok);
        return false;
    }
    return true;
}
