/*
 * Keeps the harness's images, tags, tests, runs and results in one SQLite file, reached over a
 * named connection of its own. The constructor opens the file, installs a limit on each
 * statement's work and inspects the schema; if either check fails, the connection is closed again.
 * Later statements run through shared helpers that restart the step count and close the database
 * once the limit is passed. Reads report failure as empty lists, default items or zero, not as
 * errors. Image paths are stored relative to the database folder, and one check turns a path that
 * leads out of it into an empty one.
 */
#include "harness/ImageDatabase.h"

#include "settings/DataFolders.h"
#include "widgets/Dialogs.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <sqlite3.h>

#include <climits>

const QString ImageDatabase::kFileName = QStringLiteral("laneDetectionTest.db");
// With a callback every 1000 steps, a budget of this size lets 100,000 callbacks pass; the next
// one stops the statement.
const qint64 ImageDatabase::kStepBudget = 100000000;

// What SQLite's progress callback counts: the steps since the statement was
// run or last moved to a row, and whether one went past the budget.
struct ImageDatabase::StepBound
{
    qint64 budget = 0;
    // Grows by kStepsPerCall at a time, so it is a coarse count. It is shared by all queries of
    // the connection and must be zeroed before each piece of work.
    qint64 steps = 0;
    // Set by the callback and cleared in closeWhenOverBudget(), so that one overrun is handled
    // once.
    bool exceeded = false;
};

namespace {

// readImage() takes these columns by position, 0 to 10, so a change of order here needs the same
// change there. The blank at the end lets callers append their WHERE or ORDER BY clause directly.
const QString kImageColumns = QStringLiteral(
    "SELECT id, imagerTypeId, stainTypeId, qualityTypeId, path, dateUpdated, numLanes, frameTopMax, frameTopMin, "
    "frameBottomMax, frameBottomMin FROM Image ");

// Images whose lane count is not set or whose quality is unknown (the quality
// row with id 1) take part in no test.
const QString kTestableCondition = QStringLiteral("numLanes != -1 AND qualityTypeId != 1");

// Gives each object its own connection name. Qt keeps connections in one registry, and adding a
// name a second time would replace the first connection.
int gConnectionCount = 0;

// SQLite calls the progress callback after every so many steps.
constexpr int kStepsPerCall = 1000;

using Binding = std::pair<const char*, QVariant>;

// Frame positions are single-precision values; SQLite keeps them as reals.
QVariant real(float value)
{
    // A double holds each float exactly, so toFloat() gives back the same value on reading.
    return QVariant(static_cast<double>(value));
}

QVariant secondsNow()
{
    // Whole seconds, so rows written within one second carry equal stamps. Queries that sort by
    // time therefore add the id as a second key.
    return QVariant(static_cast<qlonglong>(QDateTime::currentSecsSinceEpoch()));
}

QDateTime fromSeconds(const QVariant& value)
{
    // A null or unreadable value converts to 0, which gives the start of 1970.
    return QDateTime::fromSecsSinceEpoch(value.toLongLong());
}

// The imager, stain and quality ids that images and tests both store.
std::vector<Binding> tagBindings(const TagSet& tags)
{
    // The names must match the placeholders in the Image and Test statements. Custom tags are
    // missing here because they live in join tables, one row per tag.
    return {{":imagerId", tags.imagerTag().id()},
            {":stainId", tags.stainTag().id()},
            {":qualityId", tags.qualityTag().id()}};
}

// Everything an image row stores but its id, stamped now.
std::vector<Binding> imageBindings(const ImageItem& item)
{
    // The date stored is the time of writing; the one the item carries is ignored. The id is left
    // out because an INSERT has no placeholder for it, and updateImage() adds it with plus().
    std::vector<Binding> bindings = tagBindings(item.tags());
    bindings.insert(bindings.end(), {{":path", item.path()},
                                     {":dateUpdated", secondsNow()},
                                     {":numLanes", item.numLanes()},
                                     {":topMax", real(item.frameTopMax())},
                                     {":topMin", real(item.frameTopMin())},
                                     {":botMax", real(item.frameBottomMax())},
                                     {":botMin", real(item.frameBottomMin())}});
    return bindings;
}

std::vector<Binding> plus(std::vector<Binding> bindings, const char* name, const QVariant& value)
{
    bindings.emplace_back(name, value);
    return bindings;
}

bool isInside(const QString& path, const QString& root)
{
    // With an empty root the prefix below would be a lone slash, and every absolute path would
    // count as inside.
    if (root.isEmpty())
        return false;
    if (path == root)
        return true;
    // The comparison is on text, so both paths must be cleaned alike. The added slash keeps out
    // siblings with the same beginning: with the root /data/set, /data/set/a.png is inside and
    // /data/set2/a.png is not. A root that already ends in a slash gets no second one.
    return path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

} // namespace

const QStringList& ImageDatabase::tableNames()
{
    // unboundedObject() puts these names between quotes into its SQL text, so they must not
    // contain a quote themselves.
    static const QStringList names = {
        QStringLiteral("CustomTag"),       QStringLiteral("Image"),           QStringLiteral("ImageCustomTagJoin"),
        QStringLiteral("ImageQualityTag"), QStringLiteral("ImageTestResult"), QStringLiteral("ImagerTag"),
        QStringLiteral("StainTag"),        QStringLiteral("Test"),            QStringLiteral("TestRun"),
        QStringLiteral("TestTagJoin"),
    };
    return names;
}

// No failure here throws: the object is still made, but its connection isn't open. Without a root
// mFolder also stays empty, and absoluteInside() then refuses every path.
ImageDatabase::ImageDatabase(const QString& rootPath, qint64 stepBudget)
    : mConnectionName(QStringLiteral("ImageDatabase-%1").arg(++gConnectionCount)), mBound(std::make_unique<StepBound>())
{
    mBound->budget = stepBudget;
    // Without a root the database lies in the folder the program was started
    // in; where that was gone, nowhere (never in another folder).
    const QString root = rootPath.isEmpty() ? startFolder() : rootPath;
    if (root.isEmpty()) {
        qDebug() << "Couldn't even connect to the database: the folder the program was started in is gone";
        return;
    }
    const QString filePath = QDir(root).absoluteFilePath(kFileName);
    // Two forms of the folder are kept. mFolder is the cleaned text that image paths are joined to
    // and compared with; mCanonicalFolder has symbolic links resolved and is compared with
    // resolved paths. The second is empty when the folder doesn't exist.
    mFolder = QDir::cleanPath(QFileInfo(filePath).absolutePath());
    mCanonicalFolder = QFileInfo(mFolder).canonicalFilePath();

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), mConnectionName);
    // Read-write without creation: a missing file is an error, never a new empty database.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    db.setDatabaseName(QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
    if (!db.open()) {
        qDebug() << "Couldn't even connect to the database at" << filePath;
        if (db.lastError().isValid())
            qDebug() << "ImageDatabase: last error" << db.lastError().text();
        return;
    }
    // This has to come before unboundedObject(), whose own statements must run under the limit as
    // well.
    if (!installStepBound(db)) {
        qDebug() << "ImageDatabase: database refused, its statements cannot be bounded";
        db.close();
        return;
    }
    const QString refused = unboundedObject();
    // The schema check can itself go past the budget. closeWhenOverBudget() has then closed the
    // database and told the user, so nothing is left to do here.
    if (!refused.isEmpty() && db.isOpen()) {
        // Closed, the database behaves as one that could not be opened:
        // every statement yields no rows and the options dialog finds none
        // of the tables it needs.
        qDebug() << "ImageDatabase: database refused, a statement could run for ever:" << refused;
        db.close();
    }
}

ImageDatabase::~ImageDatabase()
{
    {
        // The inner block ends the life of this handle before removeDatabase(), which complains of
        // a connection still in use while a copy exists. Closing here also comes before mBound is
        // destroyed, so SQLite doesn't keep a pointer to freed memory.
        QSqlDatabase db = QSqlDatabase::database(mConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(mConnectionName);
}

QSqlDatabase ImageDatabase::connection() const
{
    // The false matters: by default Qt opens a closed connection again when it is asked for, which
    // would undo a refusal or a stop for going over budget.
    return QSqlDatabase::database(mConnectionName, false);
}

// Every statement runs on the user-interface thread and must end, however
// large the tables are. SQLite asks the callback between steps of its
// virtual machine; past the budget the statement stops with an error. A
// database whose statements cannot be bounded this way is not used.
bool ImageDatabase::installStepBound(QSqlDatabase& db)
{
    // The toolkit's driver and this program share the one SQLite library.
    const QVariant handle = db.driver()->handle();
    // The driver wraps its native handle in a QVariant. The type name is compared before the cast
    // because a different driver would store a different type there.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    // constData() points at the stored pointer, not at the database itself, hence the extra
    // dereference.
    sqlite3* const sqlite = *static_cast<sqlite3* const*>(handle.constData());
    if (!sqlite)
        return false;
    // SQLite keeps the address of the bound for as long as the connection is open, so that object
    // must neither move nor go away earlier. Holding it by pointer keeps the address fixed.
    sqlite3_progress_handler(
        sqlite, kStepsPerCall,
        [](void* data) -> int {
            // Any result but 0 makes SQLite interrupt the running statement. With a budget of 2500
            // the counts 1000 and 2000 go on, and 3000 stops it.
            auto* bound = static_cast<StepBound*>(data);
            bound->steps += kStepsPerCall;
            if (bound->steps <= bound->budget)
                return 0;
            bound->exceeded = true;
            return 1;
        },
        mBound.get());
    return true;
}

// The budget stops a statement between steps, not within one: a trigger, a
// generated column of one of the harness's tables (computed as its rows are
// read or written) or a view in place of one of them runs expressions whose
// single step can take minutes, and a virtual table reads from a module
// rather than the file. A database with any of them is refused; what it
// holds besides the harness's tables is its own business. The first such
// object, empty for a database without any; the reason when the schema
// cannot even be read.
QString ImageDatabase::unboundedObject() const
{
    QStringList names;
    for (const QString& name : tableNames())
        names << QStringLiteral("'%1'").arg(name.toLower());
    // SQLite ignores case in table names, so both sides are compared in lower case; a view called
    // IMAGE is found too.
    QSqlQuery query(connection());
    // A root page of 0 marks views and virtual tables, which own no page in the file, while an
    // ordinary table has one. Triggers are matched without a look at their names, so one on any
    // table is enough for refusal.
    if (!execute(query, QStringLiteral("SELECT type, name FROM sqlite_master WHERE type = 'trigger' OR "
                                       "(type IN ('view', 'table') AND rootpage = 0 AND lower(name) IN (%1));")
                            .arg(names.join(QLatin1Char(',')))))
        return QStringLiteral("unreadable schema: %1").arg(query.lastError().text());
    if (next(query))
        return QStringLiteral("%1 %2").arg(query.value(0).toString(), query.value(1).toString());
    // A generated column is computed whenever its row is read (or written).
    for (const QString& table : tableNames()) {
        QSqlQuery columns(connection());
        if (!execute(columns, QStringLiteral("SELECT name FROM pragma_table_xinfo(:table) WHERE hidden IN (2, 3);"),
                     {{":table", table}}))
            return QStringLiteral("unreadable schema: %1").arg(columns.lastError().text());
        if (next(columns))
            return QStringLiteral("generated column %1.%2").arg(table, columns.value(0).toString());
    }
    return QString();
}

// True means that the statement was prepared and run, not that it found anything: a SELECT without
// matches succeeds too. Callers that need a row must also ask next().
bool ImageDatabase::execute(QSqlQuery& query, const QString& statement, const Bindings& bindings) const
{
    if (!query.prepare(statement))
        return false;
    for (const Binding& binding : bindings)
        query.bindValue(QString::fromLatin1(binding.first), binding.second);
    return exec(query);
}

bool ImageDatabase::exec(QSqlQuery& query) const
{
    // Running a query already does work, since SQLite searches for the first row here. The count
    // starts at zero so that steps of earlier statements aren't charged to this one.
    mBound->steps = 0;
    const bool done = query.exec();
    closeWhenOverBudget();
    return done;
}

bool ImageDatabase::next(QSqlQuery& query) const
{
    // The budget applies to each move to a row, not to the whole result, so a long list isn't
    // stopped for its length. It also lets readImage() run further queries between two rows,
    // although they share the counter. False stands for the end of the rows as well as for a
    // stopped statement, and rows already collected stay with the caller.
    mBound->steps = 0;
    if (query.next())
        return true;
    closeWhenOverBudget();
    return false;
}

void ImageDatabase::closeWhenOverBudget() const
{
    if (!mBound->exceeded)
        return;
    // Cleared before anything else, so that later calls on the closed database don't report the
    // same overrun again.
    mBound->exceeded = false;
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return;
    // Closed, the database behaves as one that could not be opened: the
    // statements still running with it end, and every later one yields no rows.
    db.close();
    const QString file = QDir::toNativeSeparators(QDir(mFolder).filePath(kFileName));
    qWarning().noquote() << "ImageDatabase: a statement went past its budget, database closed:" << file;
    Dialogs::warning(nullptr, QStringLiteral("Tester"),
                     QStringLiteral("Reading the test database %1 took too long and was stopped. The database "
                                    "is closed: the tester shows nothing of it until it is opened again.")
                         .arg(file));
}

bool ImageDatabase::isOpen() const
{
    return connection().isOpen();
}

QStringList ImageDatabase::tables() const
{
    // Qt runs its own query for the names, which bypasses exec(), so the count is reset and
    // checked by hand.
    mBound->steps = 0;
    const QStringList names = connection().tables(QSql::Tables);
    closeWhenOverBudget();
    // A listing that was stopped may hold only some of the names, so it is dropped as a whole.
    return isOpen() ? names : QStringList();
}

// ---------------------------------------------------------------- tags

void ImageDatabase::addImagerTag(const ImagerTag& tag)
{
    QSqlQuery query(connection());
    execute(query, QStringLiteral("INSERT INTO ImagerTag (imager) VALUES (:imager);"), {{":imager", tag.name()}});
}

void ImageDatabase::addStainTag(const StainTag& tag)
{
    QSqlQuery query(connection());
    execute(query, QStringLiteral("INSERT INTO StainTag (stain) VALUES (:stain);"), {{":stain", tag.name()}});
}

// Returns the id of the new row, or 0 when the insert fails or the id can't be read back.
int ImageDatabase::addCustomTag(const CustomTag& tag)
{
    QSqlQuery query(connection());
    if (!execute(query, QStringLiteral("INSERT INTO CustomTag (tag) VALUES (:tag);"), {{":tag", tag.name()}}))
        return 0;
    // SQLite keeps this value per connection, so an insert by another program on the same file
    // doesn't change it. It must be read before the next insert here.
    if (execute(query, QStringLiteral("SELECT last_insert_rowid();")) && next(query))
        return query.value(0).toInt();
    return 0;
}

// The statement must select the id first and the name second. Tag can be any type made from an int
// and a string.
template <class Tag>
QList<Tag> ImageDatabase::namedTags(const QString& statement) const
{
    QList<Tag> tags;
    QSqlQuery query(connection());
    if (execute(query, statement)) {
        while (next(query))
            tags.append(Tag(query.value(0).toInt(), query.value(1).toString()));
    }
    return tags;
}

QList<ImagerTag> ImageDatabase::imagerTags() const
{
    return namedTags<ImagerTag>(QStringLiteral("SELECT id, imager FROM ImagerTag ORDER BY id;"));
}

QList<StainTag> ImageDatabase::stainTags() const
{
    return namedTags<StainTag>(QStringLiteral("SELECT id, stain FROM StainTag ORDER BY id;"));
}

QList<CustomTag> ImageDatabase::customTags() const
{
    return namedTags<CustomTag>(QStringLiteral("SELECT id, tag FROM CustomTag ORDER BY id;"));
}

QList<QualityTag> ImageDatabase::qualityTags() const
{
    // A quality is a number, not a name, so namedTags() doesn't fit and the loop is written out.
    QList<QualityTag> tags;
    QSqlQuery query(connection());
    if (execute(query, QStringLiteral("SELECT id, quality FROM ImageQualityTag ORDER BY id;"))) {
        while (next(query))
            tags.append(QualityTag(query.value(0).toInt(), query.value(1).toInt()));
    }
    return tags;
}

ImagerTag ImageDatabase::imagerTagByName(const QString& name) const
{
    QSqlQuery query(connection());
    if (execute(query, QStringLiteral("SELECT id FROM ImagerTag WHERE imager = :imager;"), {{":imager", name}})
        && next(query))
        return ImagerTag(query.value(0).toInt(), name);
    // A name that isn't stored leads to id 1 and adds no row. A failed query ends the same way, so
    // the caller can't tell the two apart.
    return ImagerTag(1, QStringLiteral("Unknown"));
}

StainTag ImageDatabase::stainTagByName(const QString& name) const
{
    QSqlQuery query(connection());
    if (execute(query, QStringLiteral("SELECT id FROM StainTag WHERE stain = :stain;"), {{":stain", name}})
        && next(query))
        return StainTag(query.value(0).toInt(), name);
    return StainTag(1, QStringLiteral("Unknown"));
}

QualityTag ImageDatabase::qualityTagByValue(int quality) const
{
    QSqlQuery query(connection());
    if (execute(query, QStringLiteral("SELECT id FROM ImageQualityTag WHERE quality = :quality;"),
                {{":quality", quality}})
        && next(query))
        return QualityTag(query.value(0).toInt(), quality);
    // Id 1 is the quality that kTestableCondition shuts out, so an image saved with this fallback
    // is not selected for tests.
    return QualityTag(1, -1);
}

ImagerTag ImageDatabase::imagerTagById(int id) const
{
    QSqlQuery query(connection());
    if (execute(query, QStringLiteral("SELECT imager FROM ImagerTag WHERE id = :id;"), {{":id", id}}) && next(query))
        return ImagerTag(id, query.value(0).toString());
    // The id is kept although no row has it. That preserves the -1 of a test that accepts any
    // imager, which selectionWhere() has to recognise later; only the name is empty.
    return ImagerTag(id, QString());
}

StainTag ImageDatabase::stainTagById(int id) const
{
    QSqlQuery query(connection());
    if (execute(query, QStringLiteral("SELECT stain FROM StainTag WHERE id = :id;"), {{":id", id}}) && next(query))
        return StainTag(id, query.value(0).toString());
    return StainTag(id, QString());
}

QualityTag ImageDatabase::qualityTagById(int id) const
{
    QSqlQuery query(connection());
    if (execute(query, QStringLiteral("SELECT quality FROM ImageQualityTag WHERE id = :id;"), {{":id", id}})
        && next(query))
        return QualityTag(id, query.value(0).toInt());
    // As with the other lookups by id, the id survives. The value is 0 here, while the lookup by
    // value falls back to -1.
    return QualityTag(id, 0);
}

TagSet ImageDatabase::tagSetFromIds(int imagerId, int stainId, int qualityId, const QList<CustomTag>& customTags) const
{
    // Three separate queries per call, and this runs for each image and test that is read.
    const ImagerTag imager = imagerTagById(imagerId);
    const StainTag stain = stainTagById(stainId);
    const QualityTag quality = qualityTagById(qualityId);
    return TagSet(imager, stain, quality, customTags);
}

TagSet ImageDatabase::tagSetFromNames(const QString& imager, const QString& stain, int quality) const
{
    const ImagerTag imagerTag = imagerTagByName(imager);
    const StainTag stainTag = stainTagByName(stain);
    const QualityTag qualityTag = qualityTagByValue(quality);
    // Names and values without a row have become the id 1 fallbacks by now. The custom tags start
    // out empty.
    return TagSet(imagerTag, stainTag, qualityTag, {});
}

QList<CustomTag> ImageDatabase::imageCustomTags(int imageId) const
{
    QList<CustomTag> tags;
    QSqlQuery query(connection());
    // A join row whose tag no longer exists in CustomTag matches nothing and drops out, so each
    // tag returned has a name.
    if (execute(query,
                QStringLiteral("SELECT c.id, c.tag FROM CustomTag c, ImageCustomTagJoin i "
                               "WHERE c.id = i.customTagId AND i.imageId = :imageId ORDER BY c.id;"),
                {{":imageId", imageId}})) {
        while (next(query))
            tags.append(CustomTag(query.value(0).toInt(), query.value(1).toString()));
    }
    return tags;
}

QList<CustomTag> ImageDatabase::testCustomTags(int testId) const
{
    QList<CustomTag> tags;
    QSqlQuery query(connection());
    if (execute(query,
                QStringLiteral("SELECT c.id, c.tag FROM CustomTag c, TestTagJoin t "
                               "WHERE c.id = t.customTagId AND t.testId = :testId ORDER BY c.id;"),
                {{":testId", testId}})) {
        while (next(query))
            tags.append(CustomTag(query.value(0).toInt(), query.value(1).toString()));
    }
    return tags;
}

// ---------------------------------------------------------------- paths

QString ImageDatabase::absoluteInside(const QString& path) const
{
    // A relative path starts at the database folder, not at the working directory. Cleaning
    // removes the dots before the test: with mFolder /data/set, a/../b.png becomes /data/set/b.png
    // and is accepted, while ../b.png becomes /data/b.png and is refused.
    const QString candidate =
        QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir(mFolder).filePath(path));
    if (!isInside(candidate, mFolder))
        return QString();
    // No file has a longer path than the system takes, and the toolkit's
    // parent of a very long path may be the path itself.
    if (QFile::encodeName(candidate).size() >= PATH_MAX) {
        qDebug() << "ImageDatabase: image path longer than the system allows refused," << candidate.size()
                 << "characters";
        return QString();
    }
    // A symbolic link on the way may lead out of the folder: what exists of
    // the path must resolve inside the folder as well.
    QString probe = candidate;
    // The file itself need not exist yet. For /data/set/new/a.png without a folder new, the walk
    // passes /data/set/new and stops at /data/set.
    while (!QFileInfo::exists(probe) && probe != mFolder && isInside(probe, mFolder)) {
        const QString parent = QFileInfo(probe).path();
        // A walk that no longer shortens the path would never reach the folder.
        if (parent.size() >= probe.size())
            return QString();
        probe = parent;
    }
    const QString canonical = QFileInfo(probe).canonicalFilePath();
    // The comparison uses the resolved folder because mFolder may itself be reached through a
    // link. If /data/set/out links to /tmp, then out/a.png resolves to a place under /tmp and is
    // refused. An empty result means that not even the starting folder could be resolved.
    if (canonical.isEmpty() || !isInside(canonical, mCanonicalFolder))
        return QString();
    // The unresolved form goes back, since relative paths are worked out against mFolder.
    return candidate;
}

ImageItem ImageDatabase::toRelativePath(const ImageItem& image) const
{
    ImageItem relative(image);
    const QString absolute = absoluteInside(image.path());
    // With mFolder /data/set, /data/set/a/b.png is stored as a/b.png, so the folder can be moved
    // together with its images. The writing methods call isStorable() first, which keeps the empty
    // path of a refused image out of the table.
    relative.setPath(absolute.isEmpty() ? QString() : QDir(mFolder).relativeFilePath(absolute));
    return relative;
}

ImageItem ImageDatabase::toAbsolutePath(const ImageItem& image) const
{
    // The image is returned even when its path is refused: it keeps its id, tags and expectations,
    // and an empty path marks it.
    ImageItem absolute(image);
    // Stored paths are relative; an absolute one was not written by the harness.
    absolute.setPath(QDir::isAbsolutePath(image.path()) ? QString() : absoluteInside(image.path()));
    return absolute;
}

// ---------------------------------------------------------------- images

bool ImageDatabase::isStorable(const QString& path) const
{
    // A file inside the folder; never the folder itself, which is what an
    // empty path names.
    const QString absolute = absoluteInside(path);
    return !absolute.isEmpty() && absolute != mFolder;
}

void ImageDatabase::addImages(const QList<ImageItem>& images)
{
    // A refused image is skipped and the rest are still added. Only the Image row is written; the
    // id and custom tags of the items passed in are not used.
    for (const ImageItem& image : images) {
        if (!isStorable(image.path())) {
            qDebug() << "ImageDatabase: image outside the database folder refused" << image.path();
            continue;
        }
        const ImageItem item = toRelativePath(image);
        QSqlQuery query(connection());
        execute(
            query,
            QStringLiteral("INSERT INTO Image (imagerTypeId, stainTypeId, qualityTypeId, path, dateUpdated, numLanes, "
                           "frameTopMax, frameTopMin, frameBottomMax, frameBottomMin) VALUES (:imagerId, :stainId, "
                           ":qualityId, :path, :dateUpdated, :numLanes, :topMax, :topMin, :botMax, :botMin);"),
            imageBindings(item));
    }
}

void ImageDatabase::updateImage(const ImageItem& image)
{
    // Refusal comes before the first write, so the row and its custom tags both stay as they were.
    if (!isStorable(image.path())) {
        qDebug() << "ImageDatabase: image outside the database folder refused" << image.path();
        return;
    }
    const ImageItem item = toRelativePath(image);
    QSqlQuery query(connection());
    // The row is found by id, so the path may change as well. An id without a row changes nothing.
    execute(
        query,
        QStringLiteral("UPDATE Image SET imagerTypeId = :imagerId, stainTypeId = :stainId, qualityTypeId = :qualityId, "
                       "path = :path, dateUpdated = :dateUpdated, numLanes = :numLanes, frameTopMax = :topMax, "
                       "frameTopMin = :topMin, frameBottomMax = :botMax, frameBottomMin = :botMin WHERE id = :id;"),
        plus(imageBindings(item), ":id", item.id()));
    setImageCustomTags(item, item.customTags());
}

void ImageDatabase::setImageCustomTags(const ImageItem& image, const QList<CustomTag>& customTags)
{
    QSqlQuery query(connection());
    // The list replaces what was stored: old joins are removed first, which also keeps a tag from
    // being joined twice after repeated saves. An empty list just clears them.
    execute(query, QStringLiteral("DELETE FROM ImageCustomTagJoin WHERE imageId = :imageId;"),
            {{":imageId", image.id()}});
    for (const CustomTag& tag : customTags) {
        QSqlQuery insert(connection());
        execute(
            insert,
            QStringLiteral("INSERT INTO ImageCustomTagJoin (imageId, customTagId) VALUES (:imageId, :customTagId);"),
            {{":imageId", image.id()}, {":customTagId", tag.id()}});
    }
}

void ImageDatabase::deleteImage(const ImageItem& image)
{
    // Rows that refer to the image go before the image itself, the order a foreign key would
    // demand. They are separate statements because Qt's SQLite driver takes one per query. The
    // image file on disk is not touched.
    const QStringList statements = {
        QStringLiteral("DELETE FROM ImageCustomTagJoin WHERE imageId = :id;"),
        QStringLiteral("DELETE FROM ImageTestResult WHERE imageKey = :id;"),
        QStringLiteral("DELETE FROM Image WHERE id = :id;"),
    };
    for (const QString& statement : statements) {
        QSqlQuery query(connection());
        execute(query, statement, {{":id", image.id()}});
    }
}

ImageItem ImageDatabase::readImage(QSqlQuery& query) const
{
    // The query must stand on a row selected with kImageColumns. Four more queries run from here,
    // one for the custom tags and three for the other tags, while the caller's query stays open.
    const int id = query.value(0).toInt();
    const TagSet tags = tagSetFromIds(query.value(1).toInt(), query.value(2).toInt(), query.value(3).toInt(),
                                      imageCustomTags(id));
    return toAbsolutePath(ImageItem(id, tags, query.value(4).toString(), fromSeconds(query.value(5)),
                                    query.value(6).toInt(), query.value(7).toFloat(), query.value(8).toFloat(),
                                    query.value(9).toFloat(), query.value(10).toFloat()));
}

QList<ImageItem> ImageDatabase::images() const
{
    QList<ImageItem> images;
    QSqlQuery query(connection());
    if (execute(query, kImageColumns + QStringLiteral("ORDER BY dateUpdated DESC, id DESC;"))) {
        while (next(query))
            images.append(readImage(query));
    }
    return images;
}

ImageItem ImageDatabase::imageByPath(const QString& path) const
{
    const QString absolute = absoluteInside(path);
    if (!absolute.isEmpty()) {
        QSqlQuery query(connection());
        // Paths are stored relative, so the search must use that form too. If several rows share
        // the path, the one updated last wins, and among equal stamps the highest id.
        if (execute(query, kImageColumns + QStringLiteral("WHERE path = :path ORDER BY dateUpdated DESC, id DESC;"),
                    {{":path", QDir(mFolder).relativeFilePath(absolute)}})
            && next(query))
            return readImage(query);
    }
    ImageItem none;
    // With no match the item carries the folder as its path, which isStorable() refuses, so it
    // can't be written back as an image.
    none.setPath(mFolder);
    return none;
}

ImageItem ImageDatabase::imageOfResult(const TestResultItem& result) const
{
    QSqlQuery query(connection());
    // Looks up the stored image as it is now, so its expectations may be newer than the result.
    if (execute(query, kImageColumns + QStringLiteral("WHERE id = :id;"), {{":id", result.imageKey()}}) && next(query))
        return readImage(query);
    ImageItem none;
    none.setPath(mFolder);
    return none;
}

// Builds the conditions and their values side by side; as the placeholders have no names, both
// must grow in the same order. An id of -1 sets no condition. Imager 3, stain -1, quality 4 and
// custom tag 7 give conditions on imager, quality and one join, with the values 3, 4, 7. The
// caller passes an empty list.
QString ImageDatabase::selectionWhere(const TagSet& tags, QList<int>& values) const
{
    QStringList conditions;
    if (tags.imagerTag().id() != -1) {
        conditions << QStringLiteral("imagerTypeId = ?");
        values << tags.imagerTag().id();
    }
    if (tags.stainTag().id() != -1) {
        conditions << QStringLiteral("stainTypeId = ?");
        values << tags.stainTag().id();
    }
    if (tags.qualityTag().id() != -1) {
        conditions << QStringLiteral("qualityTypeId = ?");
        values << tags.qualityTag().id();
    }
    // One test per required tag: an image must carry every one of them.
    for (const CustomTag& tag : tags.customTags()) {
        conditions << QStringLiteral("EXISTS (SELECT 1 FROM ImageCustomTagJoin j "
                                     "WHERE j.imageId = Image.id AND j.customTagId = ?)");
        values << tag.id();
    }
    // This one is added whatever the tags are, so the WHERE clause is not left empty even when
    // nothing else is asked for.
    conditions << kTestableCondition;
    return QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" AND "));
}

QList<ImageItem> ImageDatabase::imagesWithTags(const TagSet& tags) const
{
    QList<int> values;
    const QString where = selectionWhere(tags, values);
    QList<ImageItem> images;
    QSqlQuery query(connection());
    // The values are bound by position here, which execute() doesn't do, so the query is prepared
    // directly. It still runs through exec() and next() to stay under the budget.
    if (!query.prepare(kImageColumns + where + QStringLiteral(" ORDER BY dateUpdated DESC, id DESC;")))
        return images;
    for (int value : values)
        query.addBindValue(value);
    if (exec(query)) {
        while (next(query))
            images.append(readImage(query));
    }
    return images;
}

int ImageDatabase::countImagesWithTags(const TagSet& tags) const
{
    QList<int> values;
    // The same conditions as in imagesWithTags(), so the count agrees with that list without the
    // cost of reading each image and its tags.
    const QString where = selectionWhere(tags, values);
    QSqlQuery query(connection());
    if (!query.prepare(QStringLiteral("SELECT count(*) FROM Image ") + where + QStringLiteral(";")))
        return 0;
    for (int value : values)
        query.addBindValue(value);
    if (exec(query) && next(query))
        return query.value(0).toInt();
    return 0;
}

// ---------------------------------------------------------------- tests

void ImageDatabase::addTest(const TestItem& test)
{
    QSqlQuery query(connection());
    // Writes the Test row alone. Its custom tags need the id that SQLite assigns here and are
    // stored through setTestCustomTags().
    execute(query,
            QStringLiteral("INSERT INTO Test (imagerTypeId, stainTypeId, qualityTypeId, name) "
                           "VALUES (:imagerId, :stainId, :qualityId, :name);"),
            plus(tagBindings(test.tags()), ":name", test.name()));
}

void ImageDatabase::updateTest(const TestItem& test)
{
    QSqlQuery query(connection());
    // The name is not among the columns set, so it stays as it was when the test was added.
    execute(
        query,
        QStringLiteral("UPDATE Test SET imagerTypeId = :imagerId, stainTypeId = :stainId, qualityTypeId = :qualityId "
                       "WHERE id = :id;"),
        plus(tagBindings(test.tags()), ":id", test.id()));
    setTestCustomTags(test, test.tags().customTags());
}

void ImageDatabase::setTestCustomTags(const TestItem& test, const QList<CustomTag>& customTags)
{
    QSqlQuery query(connection());
    // Works like setImageCustomTags(): the new list takes the place of the old one.
    // selectionWhere() demands every tag in it, so each one added narrows the test's images.
    execute(query, QStringLiteral("DELETE FROM TestTagJoin WHERE testId = :testId;"), {{":testId", test.id()}});
    for (const CustomTag& tag : customTags) {
        QSqlQuery insert(connection());
        execute(insert, QStringLiteral("INSERT INTO TestTagJoin (testId, customTagId) VALUES (:testId, :customTagId);"),
                {{":testId", test.id()}, {":customTagId", tag.id()}});
    }
}

QList<TestItem> ImageDatabase::tests() const
{
    QList<TestItem> tests;
    QSqlQuery query(connection());
    if (execute(query,
                QStringLiteral("SELECT id, imagerTypeId, stainTypeId, qualityTypeId, name FROM Test ORDER BY name;"))) {
        while (next(query)) {
            const int id = query.value(0).toInt();
            tests.append(TestItem(id,
                                  tagSetFromIds(query.value(1).toInt(), query.value(2).toInt(),
                                                query.value(3).toInt(), testCustomTags(id)),
                                  query.value(4).toString()));
        }
    }
    return tests;
}

TestItem ImageDatabase::testOfRun(const TestRunItem& run) const
{
    QSqlQuery query(connection());
    if (execute(query,
                QStringLiteral("SELECT imagerTypeId, stainTypeId, qualityTypeId, name FROM Test WHERE id = :id;"),
                {{":id", run.testId()}})
        && next(query)) {
        return TestItem(run.testId(),
                        tagSetFromIds(query.value(0).toInt(), query.value(1).toInt(), query.value(2).toInt(),
                                      testCustomTags(run.testId())),
                        query.value(3).toString());
    }
    // A run whose test is no longer stored gets a default item.
    return TestItem();
}

// ---------------------------------------------------------------- runs and results

TestRunItem ImageDatabase::addTestRun(const TestItem& test)
{
    QSqlQuery query(connection());
    // The run is stamped when it is added, before it has results. A failure at any of the three
    // statements gives a default item.
    if (!execute(query, QStringLiteral("INSERT INTO TestRun (testId, timeOfRun) VALUES (:testId, :timeOfRun);"),
                 {{":testId", test.id()}, {":timeOfRun", secondsNow()}}))
        return TestRunItem();
    if (!execute(query, QStringLiteral("SELECT last_insert_rowid();")) || !next(query))
        return TestRunItem();
    // The id must be copied out now, because preparing the next statement on the same query drops
    // this row.
    const int id = query.value(0).toInt();
    // The row is read back, so the item returned carries the time as stored, in whole seconds, and
    // equals what testRuns() later gives for it.
    if (execute(query, QStringLiteral("SELECT id, testId, timeOfRun FROM TestRun WHERE id = :id;"), {{":id", id}})
        && next(query))
        return TestRunItem(query.value(0).toInt(), query.value(1).toInt(), fromSeconds(query.value(2)));
    return TestRunItem();
}

QList<TestRunItem> ImageDatabase::testRuns(const TestItem& test) const
{
    QList<TestRunItem> runs;
    QSqlQuery query(connection());
    // Runs stamped in the same second keep their order of creation.
    if (execute(query,
                QStringLiteral(
                    "SELECT id, timeOfRun FROM TestRun WHERE testId = :testId ORDER BY timeOfRun DESC, id DESC;"),
                {{":testId", test.id()}})) {
        while (next(query))
            runs.append(TestRunItem(query.value(0).toInt(), test.id(), fromSeconds(query.value(1))));
    }
    return runs;
}

void ImageDatabase::addTestResult(const TestResultItem& result)
{
    QSqlQuery query(connection());
    // testResults() finds the row by its run key and imageOfResult() finds the image by its image
    // key, so both must be ids of stored rows.
    execute(query,
            QStringLiteral("INSERT INTO ImageTestResult (testRunKey, imageKey, numLanes, topFramePos, bottomFramePos) "
                           "VALUES (:testRunKey, :imageKey, :numLanes, :topFramePos, :bottomFramePos);"),
            {{":testRunKey", result.testRunKey()},
             {":imageKey", result.imageKey()},
             {":numLanes", result.numLanes()},
             {":topFramePos", real(result.topFramePos())},
             {":bottomFramePos", real(result.bottomFramePos())}});
}

QList<TestResultItem> ImageDatabase::testResults(const TestRunItem& run) const
{
    QList<TestResultItem> results;
    QSqlQuery query(connection());
    // Sorted by image id, not by the order in which the results arrived, so results of two runs
    // can be compared in step. Images without a result in this run have no entry.
    if (execute(query,
                QStringLiteral("SELECT imageKey, numLanes, topFramePos, bottomFramePos FROM ImageTestResult "
                               "WHERE testRunKey = :testRunKey ORDER BY imageKey;"),
                {{":testRunKey", run.id()}})) {
        while (next(query))
            results.append(TestResultItem(run.id(), query.value(0).toInt(), query.value(1).toInt(),
                                          query.value(2).toFloat(), query.value(3).toFloat()));
    }
    return results;
}
