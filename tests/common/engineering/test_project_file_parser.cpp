/*
 * Checks how ProjectFileParser turns a qmake project file into a sorted list of files found on
 * disk. The table-driven test writes a small tree into a temporary folder, parses its project and
 * compares path and kind of the entries. A listed name serves as a search key within the tree, so
 * the result tells where the file lies, not what the project wrote. The other tests cover the
 * splitting of names and lines, links that lead in circles or outside, and a project that is
 * absent.
 */
#include "engineering/ProjectFileParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Kind = ProjectFileParser::FileKind;

struct Case
{
    const char* name;
    // Files of the tree, relative to its root; the project file is "p.pro".
    std::map<std::string, std::string> files;
    int platform;
    // Compared as a vector, so the order and any repeated entries count as well.
    std::vector<std::pair<std::string, Kind>> expected;
};

void writeTree(const QString& root, const std::map<std::string, std::string>& files)
{
    for (const auto& [path, text] : files) {
        const QString full = root + QLatin1Char('/') + QString::fromStdString(path);
        // Opening a file for writing does not create its folders, so they are made first.
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        // A failed ASSERT leaves only this helper; the calling test goes on with an incomplete
        // tree.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), qint64(text.size()));
    }
}

TEST(ProjectFileParser, CollectsWhatTheProjectListsForItsPlatform)
{
    // Some results worth tracing: ../elsewhere/s.cpp is found as sub/s.cpp, because only the file
    // name is searched for. Debug folders are passed over in either spelling, debug or Debug. Z.h
    // precedes a.cpp since capitals have lower character codes. The circle from p.pro to p.pri and
    // back ends with a.cpp listed once, yet q.pri included twice in a row yields q.h twice, so the
    // guard cannot simply skip files it has read before.
    const Case cases[] = {
        {"continuation over three lines, then a new statement",
         {{"p.pro", "SOURCES += a.cpp \\\n    b.cpp \\\n    c.cpp\nHEADERS += x.h\n"},
          {"a.cpp", ""}, {"b.cpp", ""}, {"c.cpp", ""}, {"x.h", ""}},
         ProjectFileParser::Win32,
         {{"a.cpp", Kind::Sources}, {"b.cpp", Kind::Sources}, {"c.cpp", Kind::Sources}, {"x.h", Kind::Headers}}},
        {"a keyword line holding only the continuation starts no list",
         {{"p.pro", "SOURCES += \\\n    a.cpp\n"}, {"a.cpp", ""}},
         ProjectFileParser::Win32,
         {}},
        {"files below a debug folder are never found; the written folder is not used",
         {{"p.pro", "SOURCES += d.cpp\nSOURCES += ../elsewhere/s.cpp\nFORMS += f.ui\n"},
          {"debug/d.cpp", ""}, {"Sub/Debug/f.ui", ""}, {"sub/s.cpp", ""}},
         ProjectFileParser::Win32,
         {{"sub/s.cpp", Kind::Sources}}},
        {"capitals sort first; -= lines are ignored",
         {{"p.pro", "SOURCES += a.cpp\nHEADERS += Z.h\nSOURCES -= b.cpp\n"}, {"a.cpp", ""}, {"Z.h", ""}, {"b.cpp", ""}},
         ProjectFileParser::Win32,
         {{"Z.h", Kind::Headers}, {"a.cpp", Kind::Sources}}},
        {"an include of its own project ends; a shared include is never followed",
         {{"p.pro", "include(p.pri)\ninclude(../Shared/Shared.pri)\nSOURCES += a.cpp\n"},
          {"p.pri", "include(p.pro)\nHEADERS += b.h\n"},
          {"Shared.pri", "HEADERS += s.h\n"},
          {"a.cpp", ""}, {"b.h", ""}, {"s.h", ""}},
         ProjectFileParser::Win32,
         {{"a.cpp", Kind::Sources}, {"b.h", Kind::Headers}}},
        {"an include met twice is read twice",
         {{"p.pro", "include(q.pri)\ninclude(q.pri)\n"}, {"q.pri", "HEADERS += q.h\n"}, {"q.h", ""}},
         ProjectFileParser::Win32,
         {{"q.h", Kind::Headers}, {"q.h", Kind::Headers}}},
        {"a unix scope counts for unix",
         {{"p.pro", "unix {\n    SOURCES += u.cpp\n}\nwin32 {\n    SOURCES += w.cpp\n} else {\n    SOURCES += e.cpp\n}\n"
                    "SOURCES += a.cpp\n"},
          {"u.cpp", ""}, {"w.cpp", ""}, {"e.cpp", ""}, {"a.cpp", ""}},
         ProjectFileParser::Unix,
         {{"a.cpp", Kind::Sources}, {"u.cpp", Kind::Sources}}},
        {"a unix scope is skipped for win32; !macx counts",
         {{"p.pro", "unix {\n    SOURCES += u.cpp\n}\n!macx {\n    SOURCES += m.cpp\n}\nSOURCES += a.cpp\n"},
          {"u.cpp", ""}, {"m.cpp", ""}, {"a.cpp", ""}},
         ProjectFileParser::Win32,
         {{"a.cpp", Kind::Sources}, {"m.cpp", Kind::Sources}}},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps files of one tree from being found in the next.
        QTemporaryDir dir;
        writeTree(dir.path(), c.files);
        ProjectFileParser parser(c.platform);
        parser.parse(dir.filePath(QStringLiteral("p.pro")));
        std::vector<std::pair<std::string, Kind>> found;
        for (const ProjectFileParser::Entry& entry : parser.entries())
            found.emplace_back(entry.path.toStdString(), entry.kind);
        EXPECT_EQ(found, c.expected) << c.name;
    }
}

TEST(ProjectFileParser, FileNamesAndContinuations)
{
    // Blanks in front are trimmed and leading folders dropped, so ../Shared/Tools.h gives Tools.h.
    // In a.b/c nothing after the slash has a dot, and the text stays whole. A variable, or a dot
    // with nothing behind it, gives an empty name.
    const std::pair<const char*, const char*> names[] = {
        {" a.cpp", "a.cpp"},
        {"../Shared/Tools.h", "Tools.h"},
        {"dir\\sub|x.ui", "x.ui"},
        {"a.b/c", "a.b/c"},
        {"$$OTHER", ""},
        {"a.", ""},
        {"a.cpp b.cpp", "a.cpp b.cpp"},
    };
    for (const auto& [text, name] : names)
        EXPECT_EQ(ProjectFileParser::extractFileName(QString::fromLatin1(text)), QString::fromLatin1(name)) << text;

    // The same flag goes through both calls, so the second has to set it back to false and not
    // just leave it untouched. Blanks behind the backslash do not hide the continuation.
    bool continues = false;
    EXPECT_EQ(ProjectFileParser::stripContinuation(QStringLiteral("SOURCES += a.cpp \\  "), &continues),
              QStringLiteral("SOURCES += a.cpp"));
    EXPECT_TRUE(continues);
    EXPECT_EQ(ProjectFileParser::stripContinuation(QStringLiteral("a.cpp"), &continues), QStringLiteral("a.cpp"));
    EXPECT_FALSE(continues);
}

// A tree from elsewhere may hold links back into itself or out of it and
// names that climb out of it: the search ends and stays inside.
TEST(ProjectFileParser, TheSearchStaysInsideTheProjectTree)
{
    QTemporaryDir dir;
    // The project sits one level below the temporary folder, which leaves room for a sibling
    // folder outside its tree.
    const QString project = dir.filePath(QStringLiteral("project"));
    writeTree(dir.path(), {{"project/p.pro", "SOURCES += r.cpp\nSOURCES += o.cpp\nSOURCES += f.cpp\n"
                                             "HEADERS += ../outside/README\n"},
                           {"project/real/r.cpp", ""},
                           {"outside/o.cpp", ""},
                           {"outside/f.cpp", ""},
                           {"outside/README", ""}});
    const auto link = [&](const char* target, const char* name) {
        // A relative target is resolved from the folder holding the link: "." in the project means
        // the project, and ".." in real means the project again. The folder real must already
        // exist, so the tree is written first.
        ASSERT_TRUE(QFile::link(QString::fromLatin1(target), project + QLatin1Char('/') + QLatin1String(name))) << name;
    };
    // Two links to the folder itself once made the walk endless; one from
    // below leads back up; the others lead out of the tree.
    link(".", "a");
    link(".", "b");
    link("..", "real/back");
    link("../outside", "elsewhere");
    link("../outside/f.cpp", "f.cpp");

    ProjectFileParser parser(ProjectFileParser::Win32);
    parser.parse(project + QStringLiteral("/p.pro"));
    // Each real folder appears once, however many links lead to it.
    EXPECT_EQ(parser.searchFolders(), QStringList({project, project + QStringLiteral("/real")}));
    QStringList found;
    for (const ProjectFileParser::Entry& entry : parser.entries())
        found << entry.path;
    // Only r.cpp remains: o.cpp is reachable solely through a linked folder, f.cpp is itself a
    // link to the outside, and README would need the written path to be followed.
    EXPECT_EQ(found, QStringList({"real/r.cpp"}));
}

TEST(ProjectFileParser, AMissingProjectGivesNothing)
{
    QTemporaryDir dir;
    ProjectFileParser parser(ProjectFileParser::Win32);
    parser.parse(dir.filePath(QStringLiteral("none.pro")));
    EXPECT_TRUE(parser.entries().isEmpty());
}

} // namespace
