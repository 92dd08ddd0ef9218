// The translation utility over a small source tree, with stand-ins for Qt's
// lupdate and lrelease, found first on the program search path, that log the
// arguments they were given.
#include "OutsideReaders.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "tools/TranslationDialog.h"
#include "tools/UpdaterSummaryDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives the translation dialog through its four steps (generate profiles, run the updater, make
// upper-cased copies, release) on a source tree built in a temporary folder. Two shell scripts
// take the place of lupdate and lrelease and append their arguments to a log beside themselves,
// one per line, with "--" closing each run. The fixture puts their folder first on PATH, clicks
// buttons by object name and collects the message boxes and summary texts. The tests then compare
// logs, generated files and messages, partly through python3 and xmllint as independent readers.
// QTDIR stays unset unless a test opens a scope for it.
const char* const kFakeLupdate = R"(#!/bin/sh
log="$(dirname "$0")/lupdate.log"
for a in "$@"; do printf '%s\n' "$a" >> "$log"; done
printf -- '--\n' >> "$log"
echo "Updating translations"
)";

// Writes "compiled" into the file after -qm, and says when that file was
// there before it started.
const char* const kFakeLrelease = R"(#!/bin/sh
log="$(dirname "$0")/lrelease.log"
prev=""
for a in "$@"; do
  if [ "$prev" = "-qm" ] && [ -e "$a" ]; then printf 'target was there\n' >> "$log"; fi
  prev="$a"
done
next=0
for a in "$@"; do
  printf '%s\n' "$a" >> "$log"
  if [ "$next" = 1 ]; then printf 'compiled' > "$a"; fi
  next=0
  if [ "$a" = "-qm" ]; then next=1; fi
done
printf -- '--\n' >> "$log"
echo "Generated translations"
)";

// Creates missing parent folders first. A failed open marks the test as failed but returns from
// this helper only; the caller goes on. The file is closed on return, so a tool started afterwards
// reads the full content.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A missing file and an empty one both give an empty array, so a caller that must tell them apart
// has to check existence itself.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets or removes one environment variable for the lifetime of the object and then puts the
// earlier state back. Scopes on the same name must end in the reverse of the order they began, or
// an older value is restored over a newer one.
class EnvironmentScope
{
public:
    // The old state is read in the initialisers, before the body changes the variable. A null
    // value removes the variable, while an empty but non-null one sets it to nothing.
    EnvironmentScope(const char* name, const QString& value) : mName(name), mOld(qgetenv(name)), mHad(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    ~EnvironmentScope()
    {
        if (mHad)
            qputenv(mName, mOld);
        else
            qunsetenv(mName);
    }

private:
    // Only the pointer is kept, so the name must outlive the scope; the callers pass string
    // literals.
    const char* mName;
    QByteArray mOld;
    // Tells a variable that was set to nothing from one that was not set, so that the destructor
    // restores the right one of the two.
    bool mHad;
};

// Member order matters here. QTDIR is already unset when the dialog is constructed, and the
// dialog, declared last, is destroyed first, while the temporary folder, the scripted dialogs and
// the changed environment still exist.
struct TranslationFixture
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    QString root;
    QString tools;
    // The null string removes QTDIR. Tests that need it open their own scope after the fixture,
    // which ends before this one.
    EnvironmentScope noQt{"QTDIR", QString()};
    // Held by pointer so that a test can swap the search path midway.
    std::unique_ptr<EnvironmentScope> path;
    TranslationDialog dialog;

    TranslationFixture()
    {
        // A folder name a shell would split in three.
        root = dir.filePath(QStringLiteral("my src;touch stray"));
        tools = dir.filePath(QStringLiteral("tools"));
        writeFile(tools + QStringLiteral("/lupdate"), kFakeLupdate);
        writeFile(tools + QStringLiteral("/lrelease"), kFakeLrelease);
        for (const char* tool : {"/lupdate", "/lrelease"})
            QFile::setPermissions(tools + QLatin1String(tool), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                   | QFileDevice::ExeOwner);
        // Main.ui is named without its folder but stored under app/, so the profile can only be
        // right if the generator looks the file up in the tree.
        writeFile(root + QStringLiteral("/Lumisto/Lumisto.pro"), "SOURCES += main.cpp\nFORMS += Main.ui\n");
        writeFile(root + QStringLiteral("/Lumisto/main.cpp"), "");
        writeFile(root + QStringLiteral("/Lumisto/app/Main.ui"), "");
        // No x.h is written for these three projects; their profiles are still expected to be
        // reported as successful.
        for (const char* project : {"/QtBased/CommonQt/CommonQt.pro", "/QtBased/InstrumentsQt/InstrumentsQt.pro",
                                    "/QtBased/QtSolutions/QtSolutions.pro"})
            writeFile(root + QLatin1String(project), "HEADERS += x.h\n");
        useTools(tools);
        dialog.findChild<QLineEdit*>(QStringLiteral("srcDirLineEdit"))->setText(root);
    }

    // The tools are started by name: the folder given is searched first.
    void useTools(const QString& folder)
    {
        // The old scope must end before the new one begins. Otherwise the new PATH would still
        // contain the previous tool folder, and the old scope, destroyed during the assignment,
        // would put its saved PATH over the new one.
        path.reset();
        path = std::make_unique<EnvironmentScope>(
            "PATH", folder + QLatin1Char(':') + QString::fromLocal8Bit(qgetenv("PATH")));
    }

    // The name must be the object name of a push button inside the dialog, as the lookup result is
    // used directly.
    void click(const char* button) { dialog.findChild<QPushButton*>(QLatin1String(button))->click(); }

    // The summary of the next step that ends in the summary dialog.
    QString summaryOf(const char* button, QString* title = nullptr)
    {
        QString text;
        // Installed before the click, because the summary dialog is answered while the click is
        // still running; text is filled by the time click returns.
        dialogs.work([&](QDialog& shown) {
            // The cast is unchecked, so this helper fits only steps whose next dialog is the
            // updater summary.
            text = static_cast<UpdaterSummaryDialog&>(shown).text();
            if (title)
                *title = shown.windowTitle();
            return int(QDialog::Accepted);
        });
        click(button);
        return text;
    }

    // Gives the logged lines of all runs since the log was last removed, or an empty list if the
    // tool never started. Empty arguments would be dropped by the split. Four runs with one
    // argument each give eight lines, counting the "--" ends.
    QStringList log(const char* tool) const
    {
        const QByteArray text = readFile(tools + QLatin1Char('/') + QLatin1String(tool) + QStringLiteral(".log"));
        return text.isEmpty() ? QStringList() : QString::fromLocal8Bit(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString languageTs(const QString& project) const { return root + project; }
};

// Tries two bad roots, the untouched placeholder text and a folder holding just one project file,
// with each of the four buttons. Every one of the eight clicks must end in a single message box
// with the matching title.
TEST(TranslationUtility, ARootThatIsNotASourceTreeStopsEveryStep)
{
    TranslationFixture f;
    struct Case
    {
        QString text;
        QString title;
    };
    const QString partial = f.dir.filePath(QStringLiteral("partial"));
    writeFile(partial + QStringLiteral("/Lumisto/Lumisto.pro"), "");
    for (const Case& c : {Case{sourceRootPlaceholder, QStringLiteral("Unspecified source directory")},
                          Case{partial, QStringLiteral("Invalid source directory")}}) {
        f.dialog.findChild<QLineEdit*>(QStringLiteral("srcDirLineEdit"))->setText(c.text);
        for (const char* button : {"generateButton", "runUpdaterButton", "upperButton", "runReleaseButton"}) {
            // Drops the messages of the previous click, so the count of one below belongs to this
            // button.
            f.dialogs.clear();
            f.click(button);
            ASSERT_EQ(f.dialogs.messages().size(), 1) << button;
            EXPECT_EQ(f.dialogs.messages().first().title, c.title) << button;
        }
    }
    EXPECT_EQ(f.dialogs.dialogRunCount(), 0);
    // Even the project file that does exist gets no profile: the root is refused before anything
    // is written.
    EXPECT_EQ(QFileInfo(partial + QStringLiteral("/Lumisto/Lumisto_trans.pro")).exists(), false);
}

// Walks the normal order: the updater before any profile exists, then profile generation, then the
// updater again. The same button thus shows both its refusal and its real run.
TEST(TranslationUtility, ProfilesThenUpdaterWithOneArgumentPerProfile)
{
    TranslationFixture f;
    // Nothing to update yet: four failures and no program started.
    const QString early = f.summaryOf("runUpdaterButton");
    // One hint for each of the four projects, so the first missing profile does not end the step.
    EXPECT_EQ(early.count(QStringLiteral("Click \"Generate Profiles\" to create the file.")), 4) << early.toStdString();
    EXPECT_TRUE(early.startsWith(QStringLiteral("Failure: Lumisto_trans.pro file doesn't exist.")));
    EXPECT_TRUE(f.log("lupdate").isEmpty());

    f.click("generateButton");
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.messages().first().title, QStringLiteral("Profile Generation"));
    EXPECT_EQ(f.dialogs.messages().first().text,
              QStringLiteral("Profile Generation Summary:\n"
                             "Lumisto.pro ---> Lumisto_trans.pro :Successful\n"
                             "CommonQt.pro ---> CommonQt_trans.pro :Successful\n"
                             "InstrumentsQt.pro ---> InstrumentsQt_trans.pro :Successful\n"
                             "QtSolutions.pro ---> QtSolutions_trans.pro :Successful\n"));
    // The profile as a plain reader sees it: CRLF lines, sorted by path.
    const QString profile = f.root + QStringLiteral("/Lumisto/Lumisto_trans.pro");
    // Python opens the file in binary mode, so line ends are not translated. A bare line feed
    // would stay inside an item and break the comparison below.
    const LumistoTest::OutsideResult lines = LumistoTest::runOutside(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import json,sys; print(json.dumps(open(sys.argv[1],'rb').read().decode().split('\\r\\n')))"),
         profile});
    QStringList read;
    for (const QJsonValue& v : QJsonDocument::fromJson(lines.out).array())
        read << v.toString();
    // app/Main.ui comes before main.cpp although the project lists SOURCES first. The last empty
    // item shows that the file ends with a CRLF.
    EXPECT_EQ(read, QStringList({"FORMS\t+= app/Main.ui", "SOURCES\t+= main.cpp", "", "TRANSLATIONS = Lumisto_zh_CN.ts", ""}));

    const QString summary = f.summaryOf("runUpdaterButton");
    EXPECT_EQ(summary.count(QStringLiteral("LUpdate output (")), 4);
    EXPECT_NE(summary.indexOf(QStringLiteral("LUpdate output (Lumisto_trans.pro):\nUpdating translations")), -1);
    const QStringList logged = f.log("lupdate");
    // Four runs of one argument and one "--" each make eight lines. A root path split at its
    // spaces would log more.
    ASSERT_EQ(logged.size(), 8);
    EXPECT_EQ(logged[0], profile);
    EXPECT_EQ(logged[1], QStringLiteral("--"));
    // A shell would have run "touch stray".
    EXPECT_FALSE(QFileInfo::exists(f.dir.filePath(QStringLiteral("stray"))));
    // Where a stray file would land depends on the working directory, so the project folder and
    // the current one are checked as well.
    EXPECT_FALSE(QFileInfo::exists(f.root + QStringLiteral("/Lumisto/stray")));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("stray"))));
}

// lupdate evaluates the profile as a project file: every name must reach it
// as the name, whatever qmake would make of its characters.
TEST(TranslationUtility, FileNamesReachTheRealLupdateLiterally)
{
    const QString qtTools = QLibraryInfo::location(QLibraryInfo::BinariesPath);
    if (!QFileInfo(qtTools + QStringLiteral("/lupdate")).isExecutable())
        GTEST_SKIP() << "Qt's lupdate is not installed";
    TranslationFixture f;
    f.useTools(qtTools);
    const QString folder = f.root + QStringLiteral("/Lumisto/");
    // Each file holds one text; the profile must bring lupdate to every one.
    const QStringList names = {
        QStringLiteral("$$system(touch PWNED).cpp"),
        QStringLiteral("q\"u'o(t)e[s]{b}.cpp"),
        QStringLiteral("hash#and $${PWD} $$[QT_INSTALL_BINS].cpp"),
        QStringLiteral("bang !:,=;&<>?~@%^`.cpp"),
        // Folder names reach the profile too.
        QStringLiteral("sub\\dir #1 $$x|y/in.cpp"),
    };
    QByteArray project;
    for (int i = 0; i < names.size(); ++i) {
        // The index ties text to file: if "text 3" is missing from the result, names[3] did not
        // reach lupdate.
        writeFile(folder + names[i], QStringLiteral("void f%1() { QObject::tr(\"text %1\"); }\n").arg(i).toUtf8());
        // Only the last part of the name goes into the project, such as in.cpp for the file in the
        // oddly named folder. The generator has to supply the folder itself.
        project += "SOURCES += " + QFileInfo(names[i]).fileName().toUtf8() + "\n";
    }
    // Names that no profile line can carry literally are left out, and said so.
    writeFile(folder + QStringLiteral("line\nbreak/n.cpp"), "");
    writeFile(folder + QStringLiteral("$(HOME).cpp"), "");
    project += "SOURCES += n.cpp\nSOURCES += $(HOME).cpp\n";
    // Replaces the fixture's project file, so main.cpp and Main.ui are no longer listed.
    writeFile(folder + QStringLiteral("Lumisto.pro"), project);

    f.click("generateButton");
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    const QString generated = f.dialogs.messages().first().text;
    // The line feed in the folder name is shown as a question mark, which keeps each entry on one
    // line. Leaving files out does not turn the profile's own result into a failure. Lines for the
    // other projects follow, hence a search and not an equality test.
    EXPECT_NE(generated.indexOf(QStringLiteral("Lumisto.pro ---> Lumisto_trans.pro :Successful\n"
                                               "Left out of Lumisto_trans.pro: $(HOME).cpp :Failure - lupdate cannot "
                                               "read the file name as written\n"
                                               "Left out of Lumisto_trans.pro: line?break/n.cpp :Failure - lupdate "
                                               "cannot read the file name as written\n")),
              -1)
        << generated.toStdString();

    const QString summary = f.summaryOf("runUpdaterButton");
    EXPECT_EQ(summary.count(QStringLiteral("LUpdate output (")), 4) << summary.toStdString();
    // The profile names its translation file without a folder, and lupdate creates it beside the
    // profile.
    QFile ts(folder + QStringLiteral("Lumisto_zh_CN.ts"));
    ASSERT_TRUE(ts.open(QIODevice::ReadOnly)) << summary.toStdString();
    const QString translations = QString::fromUtf8(ts.readAll());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_NE(translations.indexOf(QStringLiteral("<source>text %1</source>").arg(i)), -1) << names[i].toStdString();
    // PWNED would exist if qmake syntax in the first file name had been executed; these are the
    // likely working directories.
    for (const QString& place : {folder, f.root + QLatin1Char('/'), QDir::currentPath() + QLatin1Char('/')})
        EXPECT_FALSE(QFileInfo::exists(place + QStringLiteral("PWNED"))) << place.toStdString();
}

// Upper-cases the source texts of one project file and of Qt's own file into separate _trans
// copies. The originals must stay byte for byte the same, and the copies are read back with an
// independent XML parser.
TEST(TranslationUtility, UpperCaseCopiesReplaceEveryTranslation)
{
    TranslationFixture f;
    const QString ts = f.root + QStringLiteral("/Lumisto/Lumisto_zh_CN.ts");
    const QByteArray input = R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>MainWindow</name>
    <message>
        <source>Open file</source>
        <translation type="unfinished">old</translation>
    </message>
    <message numerus="yes">
        <source>%n  items</source>
        <translation><numerusform>a</numerusform><numerusform>b</numerusform></translation>
    </message>
</context>
</TS>
)";
    // Just one of the four projects gets a translation file, so the other three must each report
    // that theirs cannot be opened.
    writeFile(ts, input);
    // Qt's own source is read from QTDIR; its copy goes beside it, into Qt's
    // translations folder, where the release step reads it.
    const QString qt = f.dir.filePath(QStringLiteral("qt"));
    writeFile(qt + QStringLiteral("/translations/qt_zh_CN.ts"),
              "<TS><context><name>Q</name><message><source>Cancel</source></message></context></TS>");
    // Ends before the fixture does, which leaves QTDIR unset again for the fixture's own scope to
    // restore.
    EnvironmentScope qtdir("QTDIR", qt);

    f.click("upperButton");
    const QList<ScriptedDialogs::Message>& messages = f.dialogs.messages();
    // Three open failures and one closing summary; the failures do not stop the conversion of the
    // files that exist.
    ASSERT_EQ(messages.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(messages[i].text.startsWith(QStringLiteral("Unable to open file '"))) << i;
    EXPECT_EQ(messages[3].title, QStringLiteral("Summary"));
    // Count is the number of messages: two in the project's file and one in Qt's.
    EXPECT_EQ(messages[3].text, QStringLiteral("Conversion Summary:\n"
                                               "Lumisto_zh_CN.ts    Count: 2   Word Count: 6\n"
                                               "qt_zh_CN.ts    Count: 1   Word Count: 2\n"));
    EXPECT_EQ(readFile(ts), input);
    // The exact list also shows that no temporary or backup file is left in Qt's folder.
    EXPECT_EQ(QDir(qt + QStringLiteral("/translations")).entryList(QDir::Files),
              QStringList({"qt_zh_CN.ts", "qt_zh_CN_trans.ts"}));
    EXPECT_EQ(readFile(qt + QStringLiteral("/translations/qt_zh_CN.ts")),
              QByteArray("<TS><context><name>Q</name><message><source>Cancel</source></message></context></TS>"));
    EXPECT_NE(readFile(qt + QStringLiteral("/translations/qt_zh_CN_trans.ts")).indexOf("<translation>CANCEL</translation>"),
              -1);
    EXPECT_FALSE(QFileInfo::exists(f.root + QStringLiteral("/qt_zh_CN_trans.ts")));

    // Prints one record per message: its numerus attribute, and for each translation its text, its
    // attributes and its number of child elements.
    static const char* const script = R"(
import json, sys, xml.etree.ElementTree as ET
out = []
for context in ET.parse(sys.argv[1]).getroot():
    for m in context.findall('message'):
        out.append({'numerus': m.get('numerus'),
                    'translations': [[t.text, t.attrib, len(list(t))] for t in m.findall('translation')]})
print(json.dumps(out))
)";
    const LumistoTest::OutsideResult r
        = LumistoTest::runOutside(QStringLiteral("/usr/bin/python3"),
                                  {QStringLiteral("-c"), QString::fromLatin1(script),
                                   f.root + QStringLiteral("/Lumisto/Lumisto_zh_CN_trans.ts")});
    const QJsonArray read = QJsonDocument::fromJson(r.out).array();
    // Guards the indexing below; if the copy could not be parsed, the array is empty and Python's
    // error text is shown.
    ASSERT_EQ(read.size(), 2) << r.err.toStdString();
    // The whole source text is raised, the placeholder included: "%n  items" becomes "%N  ITEMS",
    // with both spaces kept.
    const QStringList expected{QStringLiteral("OPEN FILE"), QStringLiteral("%N  ITEMS")};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject message = read[i].toObject();
        // Python's None arrives as JSON null. A key absent from the record would be undefined
        // instead and fail this check.
        EXPECT_TRUE(message.value(QStringLiteral("numerus")).isNull()) << i;
        const QJsonArray translations = message.value(QStringLiteral("translations")).toArray();
        ASSERT_EQ(translations.size(), 1) << i;
        const QJsonArray t = translations[0].toArray();
        EXPECT_EQ(t[0].toString(), expected[i]);
        // The unfinished mark of the old translation must be gone.
        EXPECT_TRUE(t[1].toObject().isEmpty()) << i;
        // No plural forms remain as children; the single text replaces both of them.
        EXPECT_EQ(t[2].toInt(), 0) << i;
    }
    const LumistoTest::OutsideResult lint = LumistoTest::runOutside(
        QStringLiteral("/usr/bin/xmllint"),
        {QStringLiteral("--noout"), f.root + QStringLiteral("/Lumisto/Lumisto_zh_CN_trans.ts")});
    // xmllint exits with zero only if it could parse the copy as well-formed XML.
    EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
}

// Runs the release step four times: with no copies, with the projects' copies alone, with Qt's
// copy added, and with no tool to be found. The content of the .qm file shows each time whether it
// was kept, rebuilt or removed.
TEST(TranslationUtility, ReleaseCompilesTheCopiesIntoTheRootTranslation)
{
    TranslationFixture f;
    const QString qm = f.root + QStringLiteral("/Lumisto_zh_CN.qm");
    writeFile(qm, "previous");

    // Without any upper-cased copy nothing starts and the old file stays.
    QString title;
    const QString none = f.summaryOf("runReleaseButton", &title);
    EXPECT_EQ(title, QStringLiteral("Release Utility Results Summary"));
    EXPECT_EQ(none.count(QStringLiteral("Click \"Run Updater\" to create the file.")), 4);
    EXPECT_TRUE(f.log("lrelease").isEmpty());
    // With nothing to compile, the step must give up before it removes the old file.
    EXPECT_EQ(readFile(qm), QByteArray("previous"));

    QStringList copies;
    for (const QString& project : f.dialog.projectFiles()) {
        // Derives the paths with the dialog's own helpers: project file to language file, then
        // language file to its _trans copy. The Lumisto project ends in Lumisto_zh_CN_trans.ts.
        const QString copy = TranslationDialog::transTsPath(
            TranslationDialog::languageTsPath(f.root + QLatin1Char('/') + project));
        writeFile(copy, "<TS/>");
        // Kept in project order, because the logged arguments are compared in sequence.
        copies << copy;
    }
    // Without QTDIR the projects' copies alone; the old file is gone before
    // the tool starts, so what is there afterwards is the tool's.
    const QString summary = f.summaryOf("runReleaseButton");
    EXPECT_TRUE(summary.startsWith(QStringLiteral("Failed to find QT .ts file.\n"))) << summary.toStdString();
    EXPECT_NE(summary.indexOf(QStringLiteral("Generated translations")), -1);
    EXPECT_EQ(f.log("lrelease"),
              QStringList({QStringLiteral("-verbose")}) + copies + QStringList({QStringLiteral("-qm"), qm, "--"}));
    EXPECT_EQ(readFile(qm), QByteArray("compiled"));

    // With QTDIR, Qt's upper-cased copy in Qt's translations folder follows
    // the projects' copies, whether or not it was made.
    const QString qt = f.dir.filePath(QStringLiteral("qt"));
    // Only Qt's source file is written, not its upper-cased copy, yet the copy's path is expected
    // among the arguments.
    writeFile(qt + QStringLiteral("/translations/qt_zh_CN.ts"), "<TS/>");
    EnvironmentScope qtdir("QTDIR", qt);
    QFile::remove(f.tools + QStringLiteral("/lrelease.log"));
    const QString withQt = f.summaryOf("runReleaseButton");
    EXPECT_EQ(withQt.indexOf(QStringLiteral("Failed to find QT .ts file.")), -1) << withQt.toStdString();
    EXPECT_EQ(f.log("lrelease"), QStringList({QStringLiteral("-verbose")}) + copies
                                     + QStringList({qt + QStringLiteral("/translations/qt_zh_CN_trans.ts"),
                                                    QStringLiteral("-qm"), qm, "--"}));

    // A tool that cannot be found is said so; the old file went all the same.
    f.path.reset();
    // The new PATH is this one absent folder, with nothing of the old path appended. Because the
    // previous scope was reset first, this one saves and later restores the original PATH.
    f.path = std::make_unique<EnvironmentScope>("PATH", f.dir.filePath(QStringLiteral("nothing here")));
    const QString failed = f.summaryOf("runReleaseButton");
    EXPECT_NE(failed.indexOf(QStringLiteral("Failed to start LRelease utility\n")), -1) << failed.toStdString();
    // The file left by the run before is gone, which shows that removal comes before the attempt
    // to start the tool.
    EXPECT_FALSE(QFileInfo::exists(qm));
}

} // namespace
