// A calibration file of Alma's own group, which she shares with Bruno by a
// named entry of its list, saved by Bruno in the lab's folder: it becomes the
// lab's, with the open mode every calibration file is given, so that every
// member can calibrate again; Alma keeps her access, and no one outside the
// lab gains more than read.
#include "calibration/CalibrationFolders.h"

#include "LabMembers.h"
#include "SharedFolder.h"

#include <QFile>

#include <gtest/gtest.h>

// The helper half of the test below: Bruno's save.
TEST(SharedCalibrationSaveHelper, SavesAsALabMember)
{
    if (LabMembers::saverInHelper() == 0)
        GTEST_SKIP() << "runs only as the helper of SharedCalibrationSave.TheOwnerKeepsHerAccess";
    const auto accounts = LabMembers::showMembers();
    ASSERT_TRUE(accounts->areShown()) << accounts->whyNotShown().toStdString();
    ASSERT_TRUE(LabMembers::become(LabMembers::saverInHelper()));
    QString cause;
    const bool saved = saveCalibrationFile(LabMembers::pathInHelper(), "focus 12\n", &cause);
    LabMembers::reportSave(saved, cause);
}

TEST(SharedCalibrationSave, TheOwnerKeepsHerAccess)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    SharedFolder scene(LabMembers::kAlma);
    const QString lab = scene.base() + "/lab";
    ASSERT_TRUE(LabMembers::makeLabFolder(lab));
    const QString path = lab + "/focus.cal";
    if (!LabMembers::putFileOf(path, LabMembers::kAlma, LabMembers::kAlma, 0600, LabMembers::sharedWithBruno()))
        GTEST_SKIP() << "the file system of the temporary folder keeps no access-control lists";
    ASSERT_EQ(LabMembers::accessOfEveryone(path).toStdString(), LabMembers::sharedWithBrunoAccess().toStdString());
    const QString failure =
        LabMembers::saveAs("SharedCalibrationSaveHelper.SavesAsALabMember", LabMembers::kBruno, path);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("focus 12\n"));
    // A replaced file keeps its own list and mode: the lab's 0664 is a new calibration file's alone.
    EXPECT_EQ(LabMembers::accessOfEveryone(path).toStdString(), LabMembers::sharedWithBrunoAccess().toStdString());
}
