// The folder the program was started in: its command line's relative names
// are joined to it, and the tools that work in "the current folder" work
// there, while the program's own current folder is the home folder (no look
// of the toolkit at "." reaches a share the program was started in). Where
// that folder was gone at the start (deleted under the shell, or its share
// left), a relative name is refused in words naming it: it is never joined
// to another folder, where another file of that name may lie.
#include "StartedIn.h"
#include "TemporaryHome.h"

#include "app/Startup.h"
#include "settings/DataFolders.h"

#include <gtest/gtest.h>

#include <QDir>

TEST(StartFolder, RelativeNamesAreJoinedToTheStartFolderOrRefusedWhereItIsGone)
{
    TemporaryHome home;
    const QString folder = home.path("lab/gels");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A file of the same name in the home folder, which the program enters.
    TemporaryHome::writeFile(home.path("home/gel.scn"), "the home's gel");
    const struct
    {
        const char* what;
        bool gone;
        QStringList arguments;
        QString names;      // what is opened, joined
        QStringList refused;
        QString startFolder;
    } cases[] = {
        {"a folder that is there", false, {"gel.scn", "../blots/blot.scn", "/data/abs.scn"},
         folder + "/gel.scn;" + folder + "/../blots/blot.scn;/data/abs.scn", {}, folder},
        {"a folder deleted under the shell", true, {"gel.scn", "/data/abs.scn", "sub/other.scn"}, "/data/abs.scn",
         {"gel.scn", "sub/other.scn"}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(folder));
        const StartedIn started(folder);
        ASSERT_TRUE(started.entered());
        if (c.gone)
            ASSERT_TRUE(QDir().rmdir(folder));
        QStringList refused;
        EXPECT_EQ(takeCommandLine(c.arguments, &refused), c.names);
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(startFolder(), c.startFolder);
        EXPECT_EQ(QDir::currentPath(), home.path("home"));
    }
    EXPECT_EQ(refusedNamesText({"gel.scn", "sub/other.scn"}),
              "gel.scn, sub/other.scn cannot be opened: the folder the program was started in is no longer there.");
}
