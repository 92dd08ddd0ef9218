// Saving the images of a signal accumulation run from the run's list: one
// image under a chosen name, or all of them into a chosen folder.
#include "FakeApplicationWindow.h"
#include "FileIO.h"
#include "FileManager.h"
#include "ScanDataItemIO.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "document/ScanDataItem.h"
#include "document/ScanImage.h"
#include "document/UndoStack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Saves
{
    Saves() : io(&main, &manager)
    {
        for (int i = 1; i <= 6; ++i) {
            auto document = std::make_unique<ScanDataItem>(QStringLiteral("Run_Exposure_%1.0sec").arg(10 * i));
            document->addChannel(ScanImage::newScanImage(16, 8, 16383, true));
            document->undoStack()->setBaseUnsaved(true);
            documents.push_back(std::move(document));
        }
    }
    QList<ScanDataItem*> all() const
    {
        QList<ScanDataItem*> list;
        for (const auto& document : documents)
            list << document.get();
        return list;
    }
    QStringList scansIn(const QString& folder) const
    {
        return QDir(folder).entryList({QStringLiteral("*.scn")}, QDir::Files, QDir::Name);
    }

    TemporaryHome home;
    ScriptedDialogs dialogs;
    LumistoTest::FakeApplicationWindow main;
    FileManager manager;
    FileIO io;
    std::vector<std::unique_ptr<ScanDataItem>> documents;
};

TEST(AccumulationSaves, SaveAllWritesEveryImageAndAsksBeforeReplacing)
{
    Saves s;
    const QString folder = s.home.path("home/series");
    ASSERT_TRUE(QDir().mkpath(folder));
    s.dialogs.choose(folder);
    EXPECT_TRUE(s.io.saveAllSamImages(s.all()));
    EXPECT_EQ(s.scansIn(folder).size(), 6);
    EXPECT_TRUE(s.scansIn(folder).contains(QStringLiteral("Run_Exposure_20.0sec.scn")));
    EXPECT_FALSE(s.documents.front()->undoStack()->baseUnsaved());
    EXPECT_TRUE(s.dialogs.messages().isEmpty());

    // The same folder again: No to the first question stops the rest.
    s.dialogs.choose(folder);
    s.dialogs.answer(QMessageBox::No);
    EXPECT_FALSE(s.io.saveAllSamImages(s.all()));
    ASSERT_EQ(s.dialogs.messages().size(), 1);
    EXPECT_EQ(s.dialogs.messages().first().title, QStringLiteral("Save File"));
    EXPECT_TRUE(s.dialogs.lastText().endsWith(QStringLiteral("Run_Exposure_10.0sec.scn already exists.\nDo you want "
                                                             "to replace it?")));

    // No folder chosen, or nothing to save: nothing happens.
    EXPECT_FALSE(s.io.saveAllSamImages(s.all()));
    s.dialogs.choose(folder);
    EXPECT_FALSE(s.io.saveAllSamImages({}));
}

TEST(AccumulationSaves, NamesStayInsideTheChosenFolder)
{
    Saves s;
    const QString folder = s.home.path("home/series");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A result name from the preferences may hold anything; its images are
    // written only inside the chosen folder.
    s.documents.at(1)->setName(QStringLiteral("../outside_Exposure_20.0sec"));
    s.dialogs.choose(folder);
    EXPECT_FALSE(s.io.saveAllSamImages(s.all()));
    EXPECT_EQ(s.scansIn(folder), QStringList({"Run_Exposure_10.0sec.scn"}));
    EXPECT_TRUE(s.scansIn(s.home.path("home")).isEmpty());
    ASSERT_FALSE(s.dialogs.messages().isEmpty());
    EXPECT_EQ(s.documents.at(1)->name(), QStringLiteral("../outside_Exposure_20.0sec"));
}

TEST(AccumulationSaves, SaveOneImageUnderTheChosenName)
{
    Saves s;
    const QString folder = s.home.path("home/picked");
    ASSERT_TRUE(QDir().mkpath(folder));
    s.dialogs.choose(folder + QStringLiteral("/best.v2.scn"));
    EXPECT_TRUE(s.io.saveSamImage(s.documents.at(1).get()));
    EXPECT_EQ(s.documents.at(1)->name(), QStringLiteral("best.v2"));
    EXPECT_EQ(s.scansIn(folder), QStringList({"best.v2.scn"}));
    EXPECT_TRUE(isScanFile(folder + QStringLiteral("/best.v2.scn")));
    // Cancelled: nothing.
    EXPECT_FALSE(s.io.saveSamImage(s.documents.at(2).get()));

    // A bare name gets the scan extension from the dialog.
    s.dialogs.choose(folder + QStringLiteral("/plain"));
    EXPECT_TRUE(s.io.saveSamImage(s.documents.at(2).get()));
    EXPECT_EQ(s.scansIn(folder), QStringList({"best.v2.scn", "plain.scn"}));
    EXPECT_TRUE(s.dialogs.messages().isEmpty());
}

TEST(AccumulationSaves, AScanWrittenUnderAnotherNameAsksBeforeReplacingIt)
{
    Saves s;
    const QString folder = s.home.path("home/picked");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString best = folder + QStringLiteral("/best.scn");
    {
        QFile old(best);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old scan");
    }
    // A version number is part of the name: the dialog gives "best.v2.scn",
    // and "best.scn" is neither asked about nor touched.
    s.dialogs.choose(folder + QStringLiteral("/best.v2"));
    EXPECT_TRUE(s.io.saveSamImage(s.documents.at(1).get()));
    EXPECT_TRUE(s.dialogs.messages().isEmpty()) << s.dialogs.lastText().toStdString();
    EXPECT_EQ(s.scansIn(folder), QStringList({"best.scn", "best.v2.scn"}));
    EXPECT_EQ(QFileInfo(best).size(), 8);

    // "best.SCN" keeps its extension in the dialog, which asked about that
    // name; the scan is written as "best.scn", which is asked about.
    s.dialogs.choose(folder + QStringLiteral("/best.SCN"));
    s.dialogs.answer(QMessageBox::No);
    EXPECT_FALSE(s.io.saveSamImage(s.documents.at(1).get()));
    ASSERT_EQ(s.dialogs.messages().size(), 1);
    EXPECT_EQ(s.dialogs.messages().first().title, QStringLiteral("Save File"));
    EXPECT_EQ(s.dialogs.lastText(),
              QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(best)));
    EXPECT_EQ(QFileInfo(best).size(), 8);

    s.dialogs.choose(folder + QStringLiteral("/best.SCN"));
    s.dialogs.answer(QMessageBox::Yes);
    EXPECT_TRUE(s.io.saveSamImage(s.documents.at(1).get()));
    EXPECT_TRUE(isScanFile(best));
    EXPECT_EQ(s.scansIn(folder), QStringList({"best.scn", "best.v2.scn"}));
}

} // namespace
