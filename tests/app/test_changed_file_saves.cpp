// Save never replaces a file that changed on disk since the document or the
// protocol read or last wrote it (a colleague saved it meanwhile): it asks,
// and each answer does what it says.
#include "FakeApplicationWindow.h"
#include "ProtocolRunFixtures.h"

#include "FileIO.h"
#include "FileManager.h"
#include "ProtocolIO.h"
#include "ScanDataItemIO.h"
#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "imagers/ImagerManager.h"
#include "protocols/ProtocolSettings.h"
#include "protocols/ui/ProtocolWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One member's program: its own open documents and file commands.
struct Program
{
    Program() : io(&main, &manager) {}
    LumistoTest::FakeApplicationWindow main;
    FileManager manager;
    FileIO io;
};

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString descriptionIn(const QString& path)
{
    const std::unique_ptr<ScanDataItem> read(readScanFile(path));
    return read->description();
}

TEST(ChangedFileSaves, SecondDocumentOfOneFileAsksAndEachAnswerDoesWhatItSays)
{
    const struct {
        QMessageBox::StandardButton answer;
        bool saved;
        QString inFile;     // the description the shared file holds afterwards
        QString inOther;    // and the one of the file chosen under another name, if any
    } cases[] = {
        {QMessageBox::Yes, true, QStringLiteral("lab2"), QString()},
        {QMessageBox::No, true, QStringLiteral("lab1"), QStringLiteral("lab2")},
        {QMessageBox::Cancel, false, QStringLiteral("lab1"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.answer));
        TemporaryHome home;
        ScriptedDialogs dialogs;
        const QString path = home.path("home/gel.scn");
        const QString other = home.path("home/gel lab2.scn");
        {
            auto made = std::make_unique<ScanDataItem>(QStringLiteral("gel"));
            made->addChannel(ScanImage::newScanImage(16, 8, 16383, true));
            writeScanFileAs(made.get(), home.path("home"), false);
        }

        // Both open the scan; the first labels it and saves (twice: a
        // file it wrote itself is no change it has not seen).
        Program lab1;
        Program lab2;
        ASSERT_TRUE(lab1.io.openFile(path));
        ASSERT_TRUE(lab2.io.openFile(path));
        ScanDataItem* first = lab1.manager.findDocument(path);
        ScanDataItem* second = lab2.manager.findDocument(path);
        ASSERT_TRUE(first && second);
        first->setDescription(QStringLiteral("lab1"));
        ASSERT_TRUE(lab1.io.saveDocument(first));
        ASSERT_TRUE(lab1.io.saveDocument(first));
        ASSERT_TRUE(dialogs.messages().isEmpty()) << dialogs.lastText().toStdString();
        const QByteArray lab1Saved = bytesOf(path);

        // The second's Save asks before anything is written.
        second->setDescription(QStringLiteral("lab2"));
        dialogs.answer(c.answer);
        dialogs.choose(other);
        EXPECT_EQ(lab2.io.saveDocument(second), c.saved);
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_EQ(dialogs.messages()[0].kind, DialogHandler::MessageKind::Question);
        EXPECT_TRUE(dialogs.messages()[0].text.startsWith(QDir::toNativeSeparators(path)
                                                          + QStringLiteral(" was changed on disk")))
            << dialogs.lastText().toStdString();
        EXPECT_EQ(dialogs.messages()[0].defaultButton, QMessageBox::Cancel);
        EXPECT_EQ(descriptionIn(path), c.inFile);
        if (c.answer != QMessageBox::Yes)
            EXPECT_EQ(bytesOf(path), lab1Saved);
        // Only No shows the Save As dialog, which proposed the shared file.
        EXPECT_EQ(dialogs.fileDialogCount(), c.answer == QMessageBox::No ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(other), !c.inOther.isEmpty());
        if (!c.inOther.isEmpty())
            EXPECT_EQ(descriptionIn(other), c.inOther);

        if (c.answer == QMessageBox::Yes) {
            // The one who replaced it saves again without a question; the
            // first member is asked now.
            dialogs.clear();
            EXPECT_TRUE(lab2.io.saveDocument(second));
            EXPECT_TRUE(dialogs.messages().isEmpty());
            dialogs.answer(QMessageBox::Cancel);
            EXPECT_FALSE(lab1.io.saveDocument(first));
            EXPECT_EQ(dialogs.messages().size(), 1);
            EXPECT_EQ(descriptionIn(path), QStringLiteral("lab2"));
        }
        lab1.io.releaseDocumentPath(first);
        lab2.io.releaseDocumentPath(second);
    }
}

// An edit in place that keeps the size is a change too.
TEST(ChangedFileSaves, FileRewrittenInPlaceIsAskedAbout)
{
    TemporaryHome home;
    ScriptedDialogs dialogs;
    const QString path = home.path("home/blot.scn");
    {
        auto made = std::make_unique<ScanDataItem>(QStringLiteral("blot"));
        made->addChannel(ScanImage::newScanImage(16, 8, 16383, true));
        writeScanFileAs(made.get(), home.path("home"), false);
    }
    Program lab1;
    ASSERT_TRUE(lab1.io.openFile(path));
    ScanDataItem* document = lab1.manager.findDocument(path);
    ASSERT_NE(document, nullptr);
    const QByteArray before = bytesOf(path);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(before.size() - 1));
        ASSERT_EQ(file.write(before.right(1)), 1);
    }
    dialogs.answer(QMessageBox::Cancel);
    EXPECT_FALSE(lab1.io.saveDocument(document));
    EXPECT_EQ(dialogs.messages().size(), 1);
    lab1.io.releaseDocumentPath(document);
}

TEST(ChangedFileSaves, ProtocolSavedByAnotherProgramIsAskedAbout)
{
    NimbraOffered offered;
    ShownMainWindow shown;
    FKSettings().setDefaultImager(1);
    shown.window.createImagerManager();
    ProtocolWindow* window = newProtocol(shown);
    ASSERT_NE(window, nullptr);
    const QString path = QDir(shown.dir.path()).filePath(QStringLiteral("Monday"));
    shown.dialogs.choose(path);
    ASSERT_TRUE(shown.window.fileIO()->saveProtocol(window));
    const QString written = path + QStringLiteral(".ptl");
    ASSERT_EQ(window->filePath(), written);

    // A colleague's program replaces the file with her own protocol.
    ProtocolSettings hers = *window->protocolSettings();
    hers.setReportTitle(QStringLiteral("hers"));
    saveProtocolFile(&hers, written);
    const QByteArray herFile = bytesOf(written);

    window->protocolSettings()->setReportTitle(QStringLiteral("mine"));
    shown.dialogs.clear();
    shown.dialogs.answer(QMessageBox::Cancel);
    EXPECT_FALSE(shown.window.fileIO()->saveProtocol(window));
    ASSERT_EQ(shown.dialogs.messages().size(), 1);
    EXPECT_TRUE(shown.dialogs.lastText().contains(QStringLiteral("was changed on disk")));
    EXPECT_EQ(bytesOf(written), herFile);
    EXPECT_TRUE(window->isModified());

    // Yes replaces it; the next save asks nothing.
    shown.dialogs.answer(QMessageBox::Yes);
    EXPECT_TRUE(shown.window.fileIO()->saveProtocol(window));
    EXPECT_EQ(loadProtocolFile(written).reportTitle(), QStringLiteral("mine"));
    shown.dialogs.clear();
    window->protocolSettings()->setReportTitle(QStringLiteral("mine again"));
    EXPECT_TRUE(shown.window.fileIO()->saveProtocol(window));
    EXPECT_TRUE(shown.dialogs.messages().isEmpty());
    window->setSaved();
    shown.window.releaseImagerManager();
}

} // namespace
