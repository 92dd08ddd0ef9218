// Collects the sources, headers and forms that a qmake project file lists for
// one platform, together with the include files it pulls in. It does not
// evaluate the format: it recognises the SOURCES, HEADERS, FORMS and include
// lines by their shape, honours win32, macx and unix scopes by counting
// braces, and finds every listed file by its bare name anywhere in the project
// file's folder tree (the folders written in the file are not used). Build and
// tool folders, and a few shared include files, are left out.
//
// The tree may come from anywhere, so the search stays inside it: every real
// folder is searched once however many links lead to it, links that leave the
// tree are not followed, and a name that climbs out of it ("..", an absolute
// name, a link to a file elsewhere) is not found.
#pragma once

#include <QFileInfo>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

struct ParserContext
{
    // The platform bits for which lines in this context count.
    int platforms = 7;
    // The brace depth still open in this context.
    int level = 1;
};

class ProjectFileParser
{
public:
    enum FileKind { NoKind = 0, Sources = 1, Headers = 2, Forms = 4 };
    enum Platform { Win32 = 1, MacX = 2, Unix = 4, AllPlatforms = 7 };

    struct Entry
    {
        QString path;
        FileKind kind;
        bool operator==(const Entry& other) const { return path == other.path && kind == other.kind; }
    };

    explicit ProjectFileParser(int platform);

    // Reads the project file and what it includes; a missing file gives no entries.
    void parse(const QString& projectFile);
    // The found files, relative to the project file's folder when they lie
    // below it, sorted by path (character codes) and then by kind. Files
    // listed twice are there twice.
    QVector<Entry> entries() const;

    // The file name a value names: the part after the last "/", "|" or "\"
    // that holds a dot with a character on each side, else the part after an
    // earlier separator, down to the whole text; empty when none does.
    static QString extractFileName(const QString& text);
    // The text before a trailing backslash, trimmed, when the line ends with
    // one (white space after it allowed); continues tells whether it did.
    static QString stripContinuation(const QString& line, bool* continues);

    // The folders a name is looked up in, in order: the project file's
    // folder, then its sub-folders depth first.
    const QStringList& searchFolders() const { return mSearchFolders; }

private:
    // Appends the sub-folders not yet in visited (real paths), depth first.
    void collectSubfolders(const QString& folder, QStringList& list, QSet<QString>& visited) const;
    // True for a real path inside the project file's folder.
    bool insideProject(const QString& canonicalPath) const;
    // Reads one file; its includes follow once it has been read whole, unless
    // one is already being read further up (a cycle).
    void parseFile(const QFileInfo& file, QStringList& chain);
    // True for a scope line, whose context has been pushed.
    bool trackScope(const QString& line);
    bool lineCounts() const;
    // The existing file a bare name stands for; empty when none.
    QString resolve(const QString& name) const;
    void addEntry(const QString& name, FileKind kind);
    // A found file's path relative to the project file's folder when it lies below it.
    QString relativePath(const QFileInfo& file) const;

    QStringList mSkippedIncludes;
    QStringList mSkippedFolders;
    QVector<ParserContext> mContexts;
    int mPlatform;
    QFileInfo mProjectFile;
    // The real path of the project file's folder, with a trailing "/".
    QString mCanonicalRoot;
    QStringList mSearchFolders;
    QVector<QPair<FileKind, QFileInfo>> mEntries;
};
