// A scan and a protocol of Alma's, which she shares with Bruno by a named
// entry of their lists, saved by Bruno in the lab's folder: Alma keeps her
// access to her own files, and no one gains any.
#include "ProtocolIO.h"
#include "ScanDataItemIO.h"
#include "ScanFileFixtures.h"

#include "LabMembers.h"
#include "SharedFolder.h"

#include "protocols/ProtocolSettings.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Sent to the helper as a plain integer, so both tests must agree on the order of the values.
enum class Kind { Scan, Protocol };

// TheOwnerKeepsHerAccess sets this variable around the call of the helper, and SavesAsALabMember
// reads it. Unset, it reads as 0, which is Kind::Scan.
const char kKindVariable[] = "LUMISTO_TEST_SHARED_SAVE_KIND";

} // namespace

// The helper half of the test below: Bruno's save.
TEST(SharedSavesHelper, SavesAsALabMember)
{
    // Nonzero only in the helper process, so an ordinary run of the whole test program passes over
    // this half.
    if (LabMembers::saverInHelper() == 0)
        GTEST_SKIP() << "runs only as the helper of SharedSaves.TheOwnerKeepsHerAccess";
    const auto accounts = LabMembers::showMembers();
    ASSERT_TRUE(accounts->areShown()) << accounts->whyNotShown().toStdString();
    // The save below has to run after this switch, so that the file system judges it by the lab
    // member's rights and not by the superuser's.
    ASSERT_TRUE(LabMembers::become(LabMembers::saverInHelper()));
    const QString path = LabMembers::pathInHelper();
    const QString failure = messageOf([&] {
        if (Kind(qEnvironmentVariableIntValue(kKindVariable)) == Kind::Scan) {
            // The scan writer takes a folder and makes the file name itself from the document,
            // while the protocol writer takes the whole path.
            auto document = oneChannelDocument();
            writeScanFileAs(document.get(), QFileInfo(path).path(), false);
        } else {
            const ProtocolSettings protocol(1);
            saveProtocolFile(&protocol, path);
        }
    });
    LabMembers::reportSave(failure.isEmpty(), failure);
}

TEST(SharedSaves, TheOwnerKeepsHerAccess)
{
    if (!SharedFolder::canActAsOtherUsers())
        GTEST_SKIP() << "acting as other users takes the superuser";
    SharedFolder scene(LabMembers::kAlma);
    const QString lab = scene.base() + "/lab";
    ASSERT_TRUE(LabMembers::makeLabFolder(lab));
    const struct
    {
        const char* what;
        Kind kind;
        QString path;
    } files[] = {
        {"a scan", Kind::Scan, samImageFileName(lab, QStringLiteral("gel"))},
        {"a protocol", Kind::Protocol, lab + "/run.ptl"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.what);
        // Mode 0600 opens the file to its owner alone, so Bruno's access comes from his named
        // entry in the list.
        if (!LabMembers::putFileOf(file.path, LabMembers::kAlma, LabMembers::kAlma, 0600,
                                   LabMembers::sharedWithBruno()))
            GTEST_SKIP() << "the file system of the temporary folder keeps no access-control lists";
        // Checked before the save as well, so that the comparison at the end starts from a known
        // access.
        ASSERT_EQ(LabMembers::accessOfEveryone(file.path).toStdString(), LabMembers::sharedWithBrunoAccess().toStdString());
        qputenv(kKindVariable, QByteArray::number(int(file.kind)));
        const QString failure = LabMembers::saveAs("SharedSavesHelper.SavesAsALabMember", LabMembers::kBruno, file.path);
        qunsetenv(kKindVariable);
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        // Proves that the save replaced the contents. Without it, a save that did nothing would
        // keep the access list and pass.
        EXPECT_NE(fileBytes(file.path), QByteArray("the only copy\n"));
        EXPECT_EQ(LabMembers::accessOfEveryone(file.path).toStdString(), LabMembers::sharedWithBrunoAccess().toStdString());
    }
}
