/*
 * Reads a qmake project file line by line and gathers the listed files that exist in its folder
 * tree. parse resets all state, builds the list of search folders and only then calls parseFile,
 * which recurses into includes. For each line, trackScope updates the stack of platform scopes,
 * lineCounts asks whether the line applies, and names cut out by extractFileName go through
 * resolve before they are stored. entries then turns the stored files into a sorted list.
 */
#include "engineering/ProjectFileParser.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegExp>
#include <QTextStream>

#include <algorithm>

namespace {

// QDir keeps search paths per prefix for the whole process, so each parse replaces the folders
// that resolve looks in, also for other parser objects.
const QString kSearchPrefix = QStringLiteral("ParserProfiles");

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('|') || c == QLatin1Char('\\');
}

// A dot with at least one character on either side.
bool holdsInnerDot(const QString& text)
{
    // "a.b" passes with its dot at index 1, while ".pri" and "a." do not. For an empty text last
    // is -1 and the loop does not run.
    const int last = text.size() - 1;
    for (int i = 1; i < last; ++i) {
        if (text[i] == QLatin1Char('.'))
            return true;
    }
    return false;
}

} // namespace

ProjectFileParser::ProjectFileParser(int platform)
    : mSkippedIncludes{QStringLiteral("Shared.pri"), QStringLiteral("UnitTests.pri"), QStringLiteral("Prototype.pri"),
                       QStringLiteral("Qwt.pri")}
    , mSkippedFolders{QStringLiteral("Prototype"), QStringLiteral("Libraries"), QStringLiteral("ManufacturingApps"),
                      QStringLiteral("UnitTests"), QStringLiteral("Release"), QStringLiteral("Debug"),
                      QStringLiteral("Installer"), QStringLiteral("Doxygen"), QStringLiteral("DevApps"),
                      QStringLiteral("Build"), QStringLiteral("_Intermediate"), QStringLiteral("_Output")}
    , mPlatform(platform)
{
}

QString ProjectFileParser::extractFileName(const QString& text)
{
    // Parsed by hand: the same rule as a pattern needs nested repetition.
    int start = text.size();
    // Each round moves one separator further left and tests everything from there to the end, so
    // the candidate grows. "src/main.cpp" gives "main.cpp" at once; "a.b/c" first tries "c", which
    // has no dot, and then gives "a.b/c".
    for (;;) {
        int from = start - 1;
        while (from >= 0 && !isSeparator(text[from]))
            --from;
        // Candidate: everything after the separator at `from` (or the whole text).
        const QString candidate = text.mid(from + 1);
        if (!candidate.isEmpty() && holdsInnerDot(candidate))
            return candidate.trimmed();
        if (from < 0)
            return QString();
        start = from;
    }
}

QString ProjectFileParser::stripContinuation(const QString& line, bool* continues)
{
    // The first group is greedy, so only the last backslash is taken off: "a.cpp \" becomes
    // "a.cpp". A line without one comes back as it was, not trimmed.
    QRegExp pattern(QStringLiteral("^(.*)(\\\\)\\s*$"));
    const bool matched = pattern.exactMatch(line);
    if (continues)
        *continues = matched;
    return matched ? pattern.cap(1).trimmed() : line;
}

void ProjectFileParser::parse(const QString& projectFile)
{
    mContexts.clear();
    // The outermost context, with all platforms and level 1. Balanced braces never bring it to 0,
    // so only a surplus closing brace can remove it.
    mContexts.append(ParserContext());
    mEntries.clear();
    mSearchFolders.clear();
    mProjectFile = QFileInfo(projectFile);
    mCanonicalRoot.clear();
    // The results of an earlier parse are already cleared here, so a project file that does not
    // exist leaves the object empty.
    if (!mProjectFile.exists())
        return;
    const QString folder = mProjectFile.absolutePath();
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    if (realFolder.isEmpty())
        return;
    // The slash at the end makes the prefix test stop at a folder boundary: "/p/app/" does not
    // match "/p/application/x.h".
    mCanonicalRoot = realFolder.endsWith(QLatin1Char('/')) ? realFolder : realFolder + QLatin1Char('/');
    mSearchFolders.append(folder);
    // Starts with the project folder itself, so a link leading back to it is not walked again.
    QSet<QString> visited{realFolder};
    collectSubfolders(folder, mSearchFolders, visited);
    QDir::setSearchPaths(kSearchPrefix, mSearchFolders);
    QStringList chain;
    parseFile(mProjectFile, chain);
}

bool ProjectFileParser::insideProject(const QString& canonicalPath) const
{
    // The added slash lets the project folder itself count as inside. An empty path, which
    // canonicalFilePath gives for something that does not exist, is refused.
    return !mCanonicalRoot.isEmpty() && !canonicalPath.isEmpty()
           && (canonicalPath + QLatin1Char('/')).startsWith(mCanonicalRoot);
}

void ProjectFileParser::collectSubfolders(const QString& folder, QStringList& list, QSet<QString>& visited) const
{
    // Siblings come in no fixed order. When two folders hold a file of the same name, the one
    // earlier in the search list is found.
    const QFileInfoList children
        = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Unsorted);
    for (const QFileInfo& child : children) {
        // Matched by name at any depth, and everything below a skipped folder is left out with it.
        if (mSkippedFolders.contains(child.fileName(), Qt::CaseInsensitive))
            continue;
        // A link back up the tree would make the walk endless and a link out
        // of it would search someone else's files: each real folder once,
        // and only inside the tree.
        const QString real = child.canonicalFilePath();
        if (!insideProject(real) || visited.contains(real))
            continue;
        visited.insert(real);
        // The path as reached is stored, not the real one, so that relativePath can compare it
        // with the project file's folder even when that folder is itself reached through a link.
        list.append(child.absoluteFilePath());
        collectSubfolders(child.absoluteFilePath(), list, visited);
    }
}

QString ProjectFileParser::resolve(const QString& name) const
{
    // Written folders below the search folders are allowed ("sub/x.h"); a
    // step up or an absolute name would leave the tree.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return QString();
    // Whole steps are compared, so a name such as "a..b.h" is still allowed.
    for (const QString& step : name.split(QRegExp(QStringLiteral("[/\\\\]")))) {
        if (step == QLatin1String(".."))
            return QString();
    }
    // The prefix before the colon makes Qt try the search folders in order and take the first one
    // holding the name.
    const QFileInfo found(kSearchPrefix + QLatin1Char(':') + name);
    // A file that is a link to somewhere else is not part of the project.
    if (!found.exists() || !insideProject(found.canonicalFilePath()))
        return QString();
    return found.absoluteFilePath();
}

void ProjectFileParser::addEntry(const QString& name, FileKind kind)
{
    const QString found = resolve(name);
    if (!found.isEmpty())
        mEntries.append(qMakePair(kind, QFileInfo(found)));
}

bool ProjectFileParser::trackScope(const QString& line)
{
    // The words count only at the start of a line, after white space and "!" signs. What follows
    // is free, so "win32:debug {" also opens a scope.
    QRegExp scope(QStringLiteral("^\\s*(\\!)*(win32|macx|unix).*(\\{)*\\s*$"), Qt::CaseInsensitive);
    if (scope.exactMatch(line)) {
        const QString word = scope.cap(2).toLower();
        int platforms = word == QLatin1String("macx") ? MacX : word == QLatin1String("win32") ? Win32 : Unix;
        // "!win32" gives 7 & ~1 = 6, which is MacX and Unix.
        if (!scope.cap(1).isEmpty())
            platforms = AllPlatforms & ~platforms;
        ParserContext context;
        context.platforms = platforms;
        // A scope whose brace comes on the next line starts at 0, and that line raises it to 1.
        context.level = line.endsWith(QLatin1Char('{')) ? 1 : 0;
        mContexts.append(context);
        return true;
    }
    // Other blocks inside a scope are counted as well, so "contains(...) {" raises the level to 2
    // and its closing brace does not end the platform scope.
    const int depth = line.count(QLatin1Char('{')) - line.count(QLatin1Char('}'));
    if (depth != 0 && !mContexts.isEmpty()) {
        ParserContext& top = mContexts.last();
        top.level += depth;
        if (top.level < 0)
            qDebug() << "Error: Context level fell below zero";
        if (top.level <= 0)
            mContexts.removeLast();
    }
    if (mContexts.isEmpty())
        qDebug() << "Error: Context stack empty";
    return false;
}

bool ProjectFileParser::lineCounts() const
{
    // Once surplus closing braces have emptied the stack, lines count again
    // as they do outside every scope.
    const int platforms = mContexts.isEmpty() ? int(AllPlatforms) : mContexts.last().platforms;
    // One shared bit is enough, so mPlatform may name several platforms at once.
    return (platforms & mPlatform) != 0;
}

void ProjectFileParser::parseFile(const QFileInfo& file, QStringList& chain)
{
    QFile input(file.absoluteFilePath());
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // Added only after the file has opened, so the early return above leaves the chain balanced.
    // The real path is used so that a cycle through a link is recognised.
    chain.append(file.canonicalFilePath());

    static const QRegExp includePattern(QStringLiteral("^\\s*include\\s*\\((.+)\\)$"), Qt::CaseInsensitive);
    struct Keyword
    {
        QRegExp pattern;
        FileKind kind;
    };
    static const Keyword keywords[] = {
        {QRegExp(QStringLiteral("^\\s*headers\\s*(?:=|\\+=)(.+)$"), Qt::CaseInsensitive), Headers},
        {QRegExp(QStringLiteral("^\\s*sources\\s*(?:=|\\+=)(.+)$"), Qt::CaseInsensitive), Sources},
        {QRegExp(QStringLiteral("^\\s*forms\\s*(?:=|\\+=)(.+)$"), Qt::CaseInsensitive), Forms},
    };

    QStringList includes;
    bool continued = false;
    FileKind listKind = NoKind;
    QTextStream stream(&input);
    while (!stream.atEnd() && stream.status() == QTextStream::Ok) {
        bool continues = false;
        const QString line = stripContinuation(stream.readLine().trimmed(), &continues);
        trackScope(line);
        if (!lineCounts()) {
            listKind = NoKind;
        } else if (!continued) {
            listKind = NoKind;
            // QRegExp stores its captures in the object, so each match works on a copy and the
            // shared pattern stays const.
            QRegExp include = includePattern;
            QString name;
            if (include.exactMatch(line) && !(name = extractFileName(include.cap(1))).isEmpty()) {
                if (!mSkippedIncludes.contains(name, Qt::CaseInsensitive)) {
                    const QString found = resolve(name);
                    if (!found.isEmpty())
                        includes.append(found);
                }
            } else {
                for (const Keyword& keyword : keywords) {
                    QRegExp pattern = keyword.pattern;
                    if (!pattern.exactMatch(line))
                        continue;
                    const QString value = extractFileName(pattern.cap(1));
                    if (value.isEmpty())
                        continue;
                    addEntry(value, keyword.kind);
                    // Continued lines hold only a name, so they take the kind from here: after
                    // "SOURCES += a.cpp \" a line "b.cpp" is a source too.
                    listKind = keyword.kind;
                    break;
                }
            }
        } else if (listKind != NoKind) {
            const QString name = extractFileName(line);
            if (!name.isEmpty())
                addEntry(name, listKind);
        }
        // Updated for lines that do not count as well, so a continued line in another platform's
        // scope is not taken for a new statement.
        continued = continues;
    }
    input.close();

    // Includes wait until this file is closed, so only one file is open at a time and an include's
    // lines are not judged by a scope that was open only around the include line.
    for (const QString& path : includes) {
        const QFileInfo included(path);
        // An include that is being read further up would never end.
        if (chain.contains(included.canonicalFilePath()))
            continue;
        parseFile(included, chain);
    }
    // The chain holds only the files on the way down to the current one. A file included from two
    // places is therefore read twice, and only a cycle is cut.
    chain.removeLast();
}

QString ProjectFileParser::relativePath(const QFileInfo& file) const
{
    const QString folder = mProjectFile.absolutePath() + QLatin1Char('/');
    // For a project in "/p/app" the file "/p/app/sub/x.h" becomes "sub/x.h"; a path outside that
    // folder stays absolute.
    const QString path = file.absoluteFilePath();
    return path.startsWith(folder, Qt::CaseInsensitive) ? path.mid(folder.size()) : path;
}

QVector<ProjectFileParser::Entry> ProjectFileParser::entries() const
{
    QVector<Entry> result;
    for (const auto& found : mEntries)
        result.append({relativePath(found.second), found.first});
    // For equal paths the enum values decide, so sources come before headers and headers before
    // forms.
    std::stable_sort(result.begin(), result.end(), [](const Entry& a, const Entry& b) {
        if (a.path != b.path)
            return a.path < b.path;
        return a.kind < b.kind;
    });
    return result;
}
