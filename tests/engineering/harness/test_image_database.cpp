// The test database: every value reaches SQL bound, so names and numbers
// match only themselves; custom tags of a test are all required; testable
// images only; paths stay inside the database folder.
#include "HarnessDatabase.h"
#include "ScriptedDialogs.h"

#include "harness/ImageDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

// An id of -1 leaves imager, stain or quality open, and the empty list asks for no custom tag. It
// still does not select images that cannot be tested, such as those with a lane count of -1.
const TagSet kAny(ImagerTag(-1, QString()), StainTag(-1, QString()), QualityTag(-1, 0), {});

TagSet withCustomTags(const QList<CustomTag>& tags)
{
    return TagSet(ImagerTag(-1, QString()), StainTag(-1, QString()), QualityTag(-1, 0), tags);
}

// An image of good quality with six lanes expected at folder/name.
ImageItem image(const QString& folder, const QString& name, int numLanes = 6, int qualityId = 4)
{
    // Id 0 stands for an image that is not stored yet; tests that need the real id read the image
    // back through stored(). Of the quality ids used here, 4 makes an image testable and 1 does
    // not.
    return ImageItem(0, TagSet(ImagerTag(1, QString()), StainTag(1, QString()), QualityTag(qualityId, 0), {}),
                     QDir(folder).filePath(name), QDateTime::currentDateTime(), numLanes, 40.0f, 60.0f, 400.0f,
                     420.0f);
}

QStringList baseNames(const QList<ImageItem>& images)
{
    QStringList names;
    for (const ImageItem& item : images)
        names << item.baseName();
    // Sorting frees the comparison from the order in which the database returns its rows, so
    // expected lists are written alphabetically.
    names.sort();
    return names;
}

// The database is opened only in SetUp, after its file has been created, hence the pointer.
// Members are destroyed in reverse order, so the database is closed before the folder is removed;
// keep dir declared first. Each test gets a fixture, and with it a database, of its own.
struct DatabaseFixture : ::testing::Test
{
    QTemporaryDir dir;
    std::unique_ptr<ImageDatabase> database;

    void SetUp() override
    {
        HarnessDatabase::create(dir.path());
        database = std::make_unique<ImageDatabase>(dir.path());
        // A fatal failure in SetUp keeps the test body from running, so the tests may use the
        // database without asking again.
        ASSERT_TRUE(database->isOpen());
    }

    // Looks an image up by its absolute path to learn the id it was given. If there is no such
    // row, the returned item has id 0.
    ImageItem stored(const QString& name) { return database->imageByPath(QDir(dir.path()).filePath(name)); }
};

TEST_F(DatabaseFixture, HostileNamesMatchOnlyThemselves)
{
    // Each name would break a statement put together as text: the apostrophe ends a string
    // literal, the OR clause holds for every row, and %1 is a marker that QString::arg replaces.
    const QStringList names = {QStringLiteral("imager"), QStringLiteral("O'Brien"),
                               QStringLiteral("a\" OR \"1\"=\"1"), QStringLiteral("%1")};
    QList<CustomTag> customTags;
    for (const QString& name : names) {
        database->addImagerTag(ImagerTag(0, name));
        database->addStainTag(StainTag(0, name));
        // The tag is built with the id that addCustomTag returns, because setImageCustomTags and
        // the selections below need stored tags. The list has already grown when the next line
        // runs, so the images are named img1.scn to img4.scn.
        customTags << CustomTag(database->addCustomTag(CustomTag(0, name)), name);
        database->addImages({image(dir.path(), QStringLiteral("img%1.scn").arg(customTags.size()))});
    }
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names.at(i).toStdString());
        // Row 1 is "Unknown": the hostile names follow from 2 on.
        EXPECT_EQ(database->imagerTagByName(names.at(i)).id(), i + 2);
        EXPECT_EQ(database->stainTagByName(names.at(i)).id(), i + 2);
        EXPECT_EQ(database->imagerTagById(i + 2).name(), names.at(i));
        EXPECT_EQ(customTags.at(i).name(), database->customTags().at(i).name());
    }
    // The text "a" is only the beginning of the third name. Lookups match whole names, and a name
    // that is not found falls back to row 1 instead of an empty tag.
    EXPECT_EQ(database->imagerTagByName(QStringLiteral("a")).id(), 1);
    EXPECT_EQ(database->imagerTagByName(QStringLiteral("a")).name(), QStringLiteral("Unknown"));

    const QList<ImageItem> images = database->images();
    ASSERT_EQ(images.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        // The pairing runs backwards: with four images, tag 0 goes to images.at(3) and tag 3 to
        // images.at(0). The check below uses the same formula on the same list, so it holds in
        // whatever order the list came. All images are tagged before the first selection, which
        // leaves three wrong candidates for each tag.
        const ImageItem tagged = images.at(names.size() - 1 - i);
        database->setImageCustomTags(tagged, {customTags.at(i)});
    }
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names.at(i).toStdString());
        const QList<ImageItem> selected = database->imagesWithTags(withCustomTags({customTags.at(i)}));
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.first().id(), images.at(names.size() - 1 - i).id());
        EXPECT_EQ(selected.first().customTags().first().name(), names.at(i));
    }
}

TEST_F(DatabaseFixture, UpdatesStoreNumbersAsNumbers)
{
    database->addImages({image(dir.path(), QStringLiteral("gel.scn"))});
    const ImageItem old = stored(QStringLiteral("gel.scn"));
    // Id 0 would mean that the image was not stored, and the update below would then have no row
    // to change.
    ASSERT_NE(old.id(), 0);
    // The old id picks the row; quality type, lane count and limits change. The first of the four
    // limits is the one read back as frameTopMax.
    database->updateImage(ImageItem(old.id(), TagSet(ImagerTag(1, {}), StainTag(1, {}), QualityTag(3, 1), {}),
                                    old.path(), old.dateUpdated(), 5, 1234.5678f, 1300.0f, 2000.0f, 2100.0f));
    database->addTest(TestItem(0, kAny, QStringLiteral("all")));
    const TestItem test = database->tests().first();
    database->updateTest(TestItem(test.id(), TagSet(ImagerTag(1, {}), StainTag(1, {}), QualityTag(3, 1), {}), "all"));

    // An outside reader sees typed values, not texts.
    EXPECT_EQ(HarnessDatabase::query(dir.path(), "SELECT typeof(qualityTypeId), typeof(frameTopMax), typeof(numLanes), "
                                                 "typeof(dateUpdated), path FROM Image"),
              QStringLiteral("integer|real|integer|integer|gel.scn"));
    EXPECT_EQ(HarnessDatabase::query(dir.path(), "SELECT typeof(qualityTypeId), qualityTypeId FROM Test"),
              QStringLiteral("integer|3"));
    // A float near 1234 moves in steps of about 0.00012, so the stored value is not exactly
    // 1234.5678; the tolerance of 0.001 covers that difference and nothing coarser.
    EXPECT_NEAR(HarnessDatabase::query(dir.path(), "SELECT frameTopMax FROM Image").toDouble(), 1234.5678, 1e-3);
    const ImageItem updated = stored(QStringLiteral("gel.scn"));
    EXPECT_EQ(updated.qualityTag().quality(), 1);
    EXPECT_FLOAT_EQ(updated.frameTopMax(), 1234.5678f);
    // The updated test asks for imager 1, stain 1 and quality type 3, which are the values the
    // image now has. The selection joins both updates: it finds the image only if each stored what
    // it was given.
    EXPECT_EQ(database->imagesWithTags(database->tests().first().tags()).size(), 1);
}

TEST_F(DatabaseFixture, TestsRequireEveryCustomTagAndTestableImages)
{
    const CustomTag t1(database->addCustomTag(CustomTag(0, QStringLiteral("T1"))), QStringLiteral("T1"));
    const CustomTag t2(database->addCustomTag(CustomTag(0, QStringLiteral("T2"))), QStringLiteral("T2"));
    // The last two images will carry both tags and still must not be selected: one has the unknown
    // quality 1, the other a lane count of -1. Tags are set afterwards because they need the ids
    // of stored images.
    database->addImages({image(dir.path(), "one.scn"), image(dir.path(), "two.scn"), image(dir.path(), "both.scn"),
                         image(dir.path(), "unknownquality.scn", 4, 1), image(dir.path(), "unset.scn", -1, 4)});
    database->setImageCustomTags(stored("one.scn"), {t1});
    database->setImageCustomTags(stored("two.scn"), {t2});
    database->setImageCustomTags(stored("both.scn"), {t1, t2});
    database->setImageCustomTags(stored("unknownquality.scn"), {t1, t2});
    database->setImageCustomTags(stored("unset.scn"), {t1, t2});

    const struct
    {
        QList<CustomTag> tags;
        QStringList expected;
    } cases[] = {
        {{}, {"both", "one", "two"}},
        {{t1}, {"both", "one"}},
        {{t2}, {"both", "two"}},
        {{t1, t2}, {"both"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.join(',').toStdString());
        EXPECT_EQ(baseNames(database->imagesWithTags(withCustomTags(c.tags))), c.expected);
        // The count must agree with the list. For {t1, t2} the image "both" has two tag links but
        // is one image, so counting links would give 2 instead of 1.
        EXPECT_EQ(database->countImagesWithTags(withCustomTags(c.tags)), c.expected.size());
    }
}

TEST_F(DatabaseFixture, PathsStayInsideTheDatabaseFolder)
{
    QTemporaryDir outside;
    // Through this link out/x.scn looks like a path inside the folder but leads out of it, so
    // comparing the beginning of the text is not enough to judge a path.
    ASSERT_TRUE(QFile::link(outside.path(), QDir(dir.path()).filePath("out")));
    ASSERT_TRUE(QDir(dir.path()).mkpath("a/b"));
    const QString deep = QDir(dir.path()).filePath("a/b/deep.scn");
    // Far longer than any path the system takes.
    const QString tooLong = QStringLiteral("x/").repeated(20000);

    // An empty relative path means that the path is refused. The file deep.scn is never created,
    // only its folder, so the conversion has to work for a file that does not exist.
    const struct
    {
        QString path;
        QString relative;
    } cases[] = {
        {QDir(dir.path()).filePath("../x.scn"), {}},
        {QStringLiteral("/tmp/x.scn"), {}},
        {QDir(dir.path()).filePath("out/x.scn"), {}},
        {QDir(dir.path()).filePath(tooLong), {}},
        {QDir(dir.path()).filePath("a/../a/b/deep.scn"), QStringLiteral("a/b/deep.scn")},
        {deep, QStringLiteral("a/b/deep.scn")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // All paths of the table are absolute, and QDir::filePath returns an absolute name
        // unchanged, so the empty folder has no effect.
        ImageItem item = image(QString(), c.path);
        EXPECT_EQ(database->toRelativePath(item).path(), c.relative);
        // Refused items are passed in as well, to show that they leave no row. Two cases shorten
        // to the same relative path, hence the DISTINCT in the query that follows.
        database->addImages({item});
    }
    // Only the file inside was written, relative, and it reads back absolute.
    EXPECT_EQ(HarnessDatabase::query(dir.path(), "SELECT DISTINCT path FROM Image"), QStringLiteral("a/b/deep.scn"));
    EXPECT_EQ(database->images().first().path(), deep);

    // Stored paths that lead out are not handed out, and cannot be rewritten.
    // So are stored paths too long to be a file's.
    HarnessDatabase::exec(dir.path(), QStringLiteral("DELETE FROM Image; INSERT INTO Image (id, path, numLanes, "
                                                     "qualityTypeId) VALUES (7, '../x.scn', 6, 4), (8, '/tmp/x.scn', "
                                                     "6, 4), (9, 'out/x.scn', 6, 4), (10, '%1', 6, 4);")
                                          .arg(tooLong));
    const QList<ImageItem> read = database->images();
    EXPECT_EQ(read.size(), 4);
    EXPECT_EQ(database->imagesWithTags(kAny).size(), 4);
    for (const ImageItem& item : read) {
        SCOPED_TRACE(item.id());
        EXPECT_TRUE(item.path().isEmpty());
        // The item now has an empty path. Writing it back must not replace the stored text, which
        // the raw query below compares for all four rows.
        database->updateImage(item);
    }
    EXPECT_EQ(HarnessDatabase::query(dir.path(), "SELECT path FROM Image ORDER BY id"),
              QStringLiteral("../x.scn\n/tmp/x.scn\nout/x.scn\n") + tooLong);
    // Row 10 holds exactly this text, yet the lookup refuses the path and reports it as not
    // stored.
    EXPECT_EQ(database->imageByPath(QDir(dir.path()).filePath(tooLong)).id(), 0);
    // An image that is not stored comes back as the folder itself.
    EXPECT_EQ(database->imageByPath(deep).id(), 0);
    EXPECT_EQ(database->imageByPath(deep).path(), database->folder());
}

TEST(ImageDatabase, MissingDatabaseIsNeverCreated)
{
    QTemporaryDir dir;
    // The fixture is not used here because it would create the file. SQLite by default creates a
    // missing file on opening, so the last check comes after the reads, when one could have
    // appeared.
    const ImageDatabase database(dir.path());
    EXPECT_FALSE(database.isOpen());
    EXPECT_TRUE(database.tests().isEmpty());
    EXPECT_EQ(database.imagerTagByName("x").id(), 1);
    EXPECT_FALSE(QFile::exists(HarnessDatabase::path(dir.path())));
}

// A statement that never ends would hang the harness on the user-interface
// thread: a database where one could is refused whole.
TEST(ImageDatabase, DatabasesThatCanRunForEverAreRefused)
{
    // Without a stop condition the recursion yields 1, 2, 3 and so on. It ends only if the reader
    // stops asking, as the LIMIT 10 of the last case does. The text is only the head of a
    // statement; each case puts it in at %1.
    const char* const endless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) ";
    const struct
    {
        const char* what;
        QString sql;
        // SQLite takes a name only once, so a case that makes its own Image or CustomTag names the
        // table that has to give way and what it is called instead. The trigger replaces nothing
        // and leaves both empty.
        const char* table;
        const char* renamed;
    } cases[] = {
        {"an Image table that is an endless view",
         QStringLiteral("CREATE VIEW Image AS %1 SELECT i AS id, 1 AS imagerTypeId, 1 AS stainTypeId, "
                        "4 AS qualityTypeId, 'x.scn' AS path, i AS dateUpdated, 6 AS numLanes, 0 AS frameTopMax, "
                        "0 AS frameTopMin, 0 AS frameBottomMax, 0 AS frameBottomMin FROM n;")
             .arg(QLatin1String(endless)),
         "Image", "ImageRows"},
        {"a trigger that never ends",
         QStringLiteral("CREATE TRIGGER stall AFTER INSERT ON TestRun BEGIN SELECT count(*) FROM (%1 SELECT i FROM n); "
                        "END;")
             .arg(QLatin1String(endless)),
         "", ""},
        {"a virtual table", QStringLiteral("CREATE VIRTUAL TABLE CustomTag USING rtree(id, a, b);"), "CustomTag",
         "CustomTagRows"},
        // Computed on every read; the expression may take any time at all.
        {"an Image table whose path is generated",
         QStringLiteral("CREATE TABLE Image (id INTEGER PRIMARY KEY, imagerTypeId, stainTypeId, qualityTypeId, "
                        "path GENERATED ALWAYS AS ('gel' || id || '.scn'), dateUpdated, numLanes, frameTopMax, "
                        "frameTopMin, frameBottomMax, frameBottomMin); "
                        "%1 INSERT INTO Image (imagerTypeId, stainTypeId, qualityTypeId, dateUpdated, numLanes) "
                        "SELECT 1, 1, 4, i, 6 FROM n LIMIT 10;")
             .arg(QLatin1String(endless)),
         "Image", "ImageRows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        HarnessDatabase::create(dir.path(), c.sql, QString::fromLatin1(c.table), QString::fromLatin1(c.renamed));
        // This checks the setup before the refusal. Views, triggers and virtual tables have root
        // page 0 in sqlite_master; the table with a generated column has a real page and is found
        // by its text. A count of 1 proves that the object of the case is there.
        ASSERT_EQ(HarnessDatabase::query(dir.path(), "SELECT count(*) FROM sqlite_master WHERE rootpage = 0 "
                                                     "OR sql LIKE '%GENERATED%'"),
                  QStringLiteral("1"));
        ImageDatabase database(dir.path());
        EXPECT_FALSE(database.isOpen());
        // As if there were no database at all.
        EXPECT_TRUE(database.tables().isEmpty());
        EXPECT_TRUE(database.images().isEmpty());
        // Counting on the endless view would hang the test rather than fail it, so the call has to
        // return without running a statement.
        EXPECT_EQ(database.countImagesWithTags(kAny), 0);
        EXPECT_EQ(database.addTestRun(TestItem(1, kAny, QStringLiteral("all"))).id(), 0);
    }

    // A view of the user's own beside the tables is none of the harness's business.
    QTemporaryDir dir;
    HarnessDatabase::create(dir.path(), QStringLiteral("CREATE VIEW Spare AS %1 SELECT i FROM n;").arg(QLatin1String(endless)));
    const ImageDatabase database(dir.path());
    // Creating a view only stores its definition, and the endless query would run only if someone
    // read Spare.
    EXPECT_TRUE(database.isOpen());
    EXPECT_EQ(database.tables().size(), 10);
}

// Plain tables may still be more than the harness can read on the
// user-interface thread: a statement that goes past its budget, on its own or
// while another one walks its rows, is stopped, the database closed and the
// user told once.
TEST(ImageDatabase, AStatementPastItsBudgetClosesTheDatabaseAndIsTold)
{
    // The condition ends the recursion: the last step goes from 99999 to 100000, which makes
    // exactly 100000 rows.
    const char* const rows = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) ";
    const struct
    {
        const char* what;
        QString sql;
        // The same read runs against the roomy database, the tight one and the closed one. In the
        // second case the links belong to image ids from 11 on, so they match none of the three
        // images: the work lies in the links, while the result is only 3.
        std::function<int(const ImageDatabase&)> read; // what the statement found
        int found;                                     // with the budget of the program
    } cases[] = {
        {"counting many images",
         QStringLiteral("%1 INSERT INTO Image (imagerTypeId, stainTypeId, qualityTypeId, path, dateUpdated, numLanes) "
                        "SELECT 1, 1, 4, 'gel' || i || '.scn', i, 6 FROM n;")
             .arg(QLatin1String(rows)),
         [](const ImageDatabase& database) { return database.countImagesWithTags(kAny); }, 100000},
        {"the custom tags of each image among many links",
         QStringLiteral("INSERT INTO Image (id, imagerTypeId, stainTypeId, qualityTypeId, path, dateUpdated, numLanes) "
                        "VALUES (1, 1, 1, 4, 'a.scn', 1, 6), (2, 1, 1, 4, 'b.scn', 2, 6), (3, 1, 1, 4, 'c.scn', 3, 6); "
                        "%1 INSERT INTO ImageCustomTagJoin (imageId, customTagId) SELECT 10 + i, 1 FROM n;")
             .arg(QLatin1String(rows)),
         [](const ImageDatabase& database) { return database.images().size(); }, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        HarnessDatabase::create(dir.path(), c.sql);
        // Created anew for each case, so the message count starts at zero, and declared before the
        // databases, so it outlives them.
        ScriptedDialogs dialogs;
        {
            // This block shows that the data can be read with the default budget and without a
            // message; what happens below is due to the smaller budget alone.
            const ImageDatabase roomy(dir.path());
            EXPECT_EQ(c.read(roomy), c.found);
        }
        EXPECT_TRUE(dialogs.messages().isEmpty());

        const ImageDatabase tight(dir.path(), 20000);
        ASSERT_TRUE(tight.isOpen());
        // Small statements fit.
        EXPECT_EQ(tight.qualityTagByValue(2).id(), 4);
        // Less than, not zero: a walk that is stopped halfway may already have yielded some rows.
        EXPECT_LT(c.read(tight), c.found);
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_EQ(dialogs.messages().first().kind, DialogHandler::MessageKind::Warning);
        EXPECT_EQ(dialogs.lastText(), QStringLiteral("Reading the test database %1 took too long and was stopped. "
                                                     "The database is closed: the tester shows nothing of it until "
                                                     "it is opened again.")
                                          .arg(HarnessDatabase::path(dir.path())));
        EXPECT_FALSE(tight.isOpen());
        EXPECT_EQ(c.read(tight), 0);
        EXPECT_TRUE(tight.tables().isEmpty());
        // The second read found a closed database and returned 0; it must not tell the user again.
        EXPECT_EQ(dialogs.messages().size(), 1);
    }
}

TEST_F(DatabaseFixture, RunsComeNewestFirstAndResultsDieWithTheirImage)
{
    database->addTest(TestItem(0, kAny, QStringLiteral("all")));
    const TestItem test = database->tests().first();
    const TestRunItem first = database->addTestRun(test);
    // The two runs are stored back to back, so their times may be equal or nearly so; the later
    // one must still come first.
    const TestRunItem second = database->addTestRun(test);
    ASSERT_NE(first.id(), second.id());
    EXPECT_EQ(database->testOfRun(second).name(), QStringLiteral("all"));
    const QList<TestRunItem> runs = database->testRuns(test);
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs.first().id(), second.id());

    database->addImages({image(dir.path(), "gel.scn")});
    const ImageItem gel = stored("gel.scn");
    // Both runs judge the same image with different values, so a result list that ignored the run
    // would have two entries.
    database->addTestResult(TestResultItem(first.id(), gel.id(), 6, 41.5f, 410.25f));
    database->addTestResult(TestResultItem(second.id(), gel.id(), 5, 42.0f, 411.0f));
    const QList<TestResultItem> results = database->testResults(first);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().numLanes(), 6);
    EXPECT_FLOAT_EQ(results.first().bottomFramePos(), 410.25f);
    database->deleteImage(gel);
    // The count covers the whole table: the results of both runs are gone, and none is left that
    // names a deleted image.
    EXPECT_EQ(HarnessDatabase::query(dir.path(), "SELECT count(*) FROM ImageTestResult"), QStringLiteral("0"));
}

} // namespace
