/*
 * Drives the document registry against real files in temporary folders, from opening and saving to
 * closing. Documents enter it through openDocument or addDocument and leave through closeDocument,
 * and the tests compare the manager's own list with isPathOpen, which is asked without a manager
 * and so must follow every such change. Errors are observed as text: messageOf runs a call and a
 * non-empty result stands for a failure. File recognition is tested with replaceable probes, which
 * act beyond the object that installs them and therefore have to be taken out again.
 */
#include "FileManager.h"
#include "ProtocolIO.h"
#include "ScanDataItemIO.h"
#include "ScanFileFixtures.h"
#include "settings/ProtocolPrefSettings.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// Installs recognition probes for the life of the object.
struct ProbeScope {
    // The probes are handed over by value and stay in force for all later sniffFileKind calls. The
    // destructor installs an empty set, not the one found here, so two scopes cannot be nested:
    // the end of the inner one would end the outer one too.
    explicit ProbeScope(FileKindProbes probes) { setFileKindProbes(std::move(probes)); }
    ~ProbeScope() { setFileKindProbes({}); }
};

// Leaves only a file behind: the document dies on return, so nothing from here is open when a test
// starts. The path is read from the document after writing, because the save decides the file
// name; "gel" becomes gel.scn in the folder.
QString savedScan(const QString& folder, const QString& name)
{
    auto document = oneChannelDocument();
    document->setName(name);
    writeScanFileAs(document.get(), folder, false);
    return document->filePath();
}

TEST(FileManager, OpenDocumentsAreFoundByAnySpellingOfTheirPath)
{
    QTemporaryDir dir;
    // The folder must exist for the detour in the path below to be walked: sub/../sub/./../gel.scn
    // steps in and out of it twice and ends at gel.scn.
    QDir(dir.path()).mkdir("sub");
    const QString path = savedScan(dir.path(), "gel");
    QFile::link(path, dir.filePath("link.scn"));
    const QString other = dir.path() + "/sub/../sub/./../gel.scn";

    FileManager manager;
    EXPECT_FALSE(isPathOpen(path));
    // Opening by the detour and then asking by the plain path and the link shows that the path is
    // normalised both when it is registered and when it is looked up.
    ScanDataItem* document = manager.openDocument(other);
    EXPECT_EQ(manager.documentCount(), 1);
    EXPECT_EQ(manager.document(0), document);
    for (const QString& spelling : {path, other, dir.filePath("link.scn")}) {
        EXPECT_TRUE(isPathOpen(spelling)) << spelling.toStdString();
        EXPECT_EQ(manager.findDocument(spelling), document) << spelling.toStdString();
    }
    // Letter case counts for paths and, further down, for names: GEL.scn is not gel.scn and "Gel"
    // is not "gel".
    EXPECT_FALSE(isPathOpen(dir.filePath("GEL.scn")));
    EXPECT_FALSE(isPathOpen(dir.filePath("missing.scn")));
    EXPECT_TRUE(manager.isNameInUse("gel"));
    EXPECT_FALSE(manager.isNameInUse("Gel"));

    // This document lives on the stack and was never added. closeDocument must answer false and
    // leave it alone, since deleting it would be undefined behaviour.
    ScanDataItem stranger(QStringLiteral("stranger"));
    EXPECT_FALSE(manager.closeDocument(&stranger));
    EXPECT_TRUE(manager.closeDocument(document));
    EXPECT_EQ(manager.documentCount(), 0);
    EXPECT_FALSE(isPathOpen(path));
}

TEST(FileManager, ClosingReleasesTheKeyEvenWhenTheFileIsGone)
{
    QTemporaryDir dir;
    const QString path = savedScan(dir.path(), "gone");
    FileManager manager;
    ScanDataItem* document = manager.openDocument(path);
    // The bytes are kept so that the same path can exist again after the close. A missing file
    // cannot be resolved to a canonical path, so the close has to rely on the key stored at
    // opening; putting the file back makes a leftover registration visible to isPathOpen.
    const QByteArray bytes = fileBytes(path);
    QFile::remove(path);
    EXPECT_TRUE(manager.closeDocument(document));
    writeFileBytes(path, bytes);
    EXPECT_FALSE(isPathOpen(path));
}

TEST(FileManager, FailedOpenRegistersNothing)
{
    QTemporaryDir dir;
    writeFileBytes(dir.filePath("bad.scn"), "not a scan");
    FileManager manager;
    // The file exists but its content is no scan, so the failure comes from the reading and not
    // from a missing path. No list entry and no open path may remain, or a later attempt would
    // find the file taken.
    EXPECT_FALSE(messageOf([&] { manager.openDocument(dir.filePath("bad.scn")); }).isEmpty());
    EXPECT_EQ(manager.documentCount(), 0);
    EXPECT_FALSE(isPathOpen(dir.filePath("bad.scn")));
}

TEST(FileManager, SaveAsMovesTheRegisteredPath)
{
    QTemporaryDir dir;
    FileManager manager;
    // A document without a file: release() gives it up to the manager, and the test keeps a plain
    // pointer that it must not delete. It has no path to register until the first save.
    ScanDataItem* fresh = oneChannelDocument().release();
    manager.addDocument(fresh);
    manager.saveDocumentAs(fresh, "first", dir.path(), false);
    EXPECT_EQ(fresh->filePath(), dir.filePath("first.scn"));
    EXPECT_TRUE(isPathOpen(dir.filePath("first.scn")));

    // A document holds one path at a time, so registering second.scn must also free first.scn,
    // although that file is still on disk.
    manager.saveDocumentAs(fresh, "second", dir.path(), false);
    EXPECT_FALSE(isPathOpen(dir.filePath("first.scn")));
    EXPECT_TRUE(isPathOpen(dir.filePath("second.scn")));
    EXPECT_EQ(manager.findDocument(dir.filePath("second.scn")), fresh);

    // A failed save keeps the new name but neither path nor registration.
    EXPECT_FALSE(messageOf([&] { manager.saveDocumentAs(fresh, "../third", dir.path(), false); }).isEmpty());
    EXPECT_EQ(fresh->filePath(), dir.filePath("second.scn"));
    EXPECT_TRUE(isPathOpen(dir.filePath("second.scn")));
}

TEST(FileManager, FilesAreRecognisedByContent)
{
    QTemporaryDir dir;
    const QString scan = savedScan(dir.path(), "scan");
    ProtocolSettings protocol(4);
    saveProtocolFile(&protocol, dir.filePath("p.ptl"));
    writeFileBytes(dir.filePath("picture.png"), "\x89PNG\r\n\x1a\n");
    writeFileBytes(dir.filePath("flat.dat"), "anything");
    writeFileBytes(dir.filePath("old.drs"), "legacy");
    // A root header with a tag the container does not know is no scan and no
    // protocol, however its description reads.
    for (const auto& [from, to] : {std::make_pair(scan, QStringLiteral("colour.scn")),
                                   std::make_pair(dir.filePath("p.ptl"), QStringLiteral("colour.ptl"))}) {
        QByteArray bytes = fileBytes(from);
        // Finds the first Content-Type line, then the line break that ends it, and inserts after
        // those two bytes. The extra tag thus becomes a header line of its own in the root header,
        // while the rest of the file stays as it was.
        bytes.insert(bytes.indexOf("\r\n", bytes.indexOf("Content-Type:")) + 2, "X-Color: red\r\n");
        writeFileBytes(dir.filePath(to), bytes);
    }

    // The program's own probes: a foreign file is nothing outside developer mode.
    EXPECT_EQ(sniffFileKind(dir.filePath("picture.png")), FileKindUnknown);
    EXPECT_EQ(sniffFileKind(scan), FileKindScan);

    // The probe captures this flag by reference, so the loop can switch modes without installing
    // new probes. It is declared before the scope and so outlives it.
    bool developer = false;
    ProbeScope scope({[&] { return developer; },
                      [](const QString& path) { return path.endsWith(".tif") ? 1 : 0; },
                      [](const QString& path) { return path.endsWith(".drs"); }});
    writeFileBytes(dir.filePath("image.tif"), "II*");
    // Each row gives the kind in normal and in developer mode. Scans, protocols and older scans
    // are the same in both; the rest is unknown until developer mode is on. There flat.dat is
    // accepted in spite of its content "anything", and even a path with no file falls through to
    // the last kind, other image.
    const struct {
        const char* name;
        int normal, developerMode;
    } cases[] = {
        {"scan.scn", FileKindScan, FileKindScan},
        {"p.ptl", FileKindProtocol, FileKindProtocol},
        {"image.tif", FileKindUnknown, FileKindTiff},
        {"old.drs", FileKindLegacyScan, FileKindLegacyScan},
        {"colour.scn", FileKindUnknown, FileKindOtherImage},
        {"colour.ptl", FileKindUnknown, FileKindOtherImage},
        {"flat.dat", FileKindUnknown, FileKindFlatFieldDat},
        {"picture.png", FileKindUnknown, FileKindOtherImage},
        {"missing", FileKindUnknown, FileKindOtherImage},
    };
    for (const auto& c : cases) {
        developer = false;
        EXPECT_EQ(sniffFileKind(dir.filePath(c.name)), c.normal) << c.name;
        developer = true;
        EXPECT_EQ(sniffFileKind(dir.filePath(c.name)), c.developerMode) << c.name;
    }
}

TEST(FileManager, ResultNamesBecomeUniqueAmongOpenDocuments)
{
    FileManager manager;
    ProtocolPrefSettings prefs;
    prefs.addPrefix = true;
    prefs.addUserName = false;
    prefs.addDate = false;
    prefs.addTime = false;
    QString result;
    // With only the prefix switched on, the base name is "Run", and it is returned unchanged while
    // no open document bears it. The name also comes back through the first argument.
    EXPECT_EQ(manager.makeResultName(result, true, &prefs), QStringLiteral("Run"));
    manager.addDocument(new ScanDataItem(QStringLiteral("Run")));
    EXPECT_EQ(manager.makeResultName(result, true, &prefs), QStringLiteral("Run-1"));
    EXPECT_EQ(result, QStringLiteral("Run-1"));
    // The second argument asks for uniqueness. With false the plain base name is returned even
    // though a document named "Run" is open.
    EXPECT_EQ(manager.makeResultName(result, false, &prefs), QStringLiteral("Run"));

    // With all parts off, the base name has no characters. It follows the same rule: free at
    // first, then numbered to "-1" once an open document has that name.
    prefs.addPrefix = false;
    EXPECT_EQ(manager.makeResultName(result, true, &prefs), QString());
    manager.addDocument(new ScanDataItem(QString()));
    EXPECT_EQ(manager.makeResultName(result, true, &prefs), QStringLiteral("-1"));
}

} // namespace
