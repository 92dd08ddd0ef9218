// The lane-detection test database "laneDetectionTest.db" in the harness's
// root folder: tags, test images with their expectations, tests, runs and
// results. The only code of the harness that speaks SQL.
//
// The file and its ten tables are made outside the program: the database is
// opened read-write without creation, so a folder without it stays without
// it. Each object owns a connection of its own, so a short-lived one (the
// options dialog's check) never closes another's. Every value reaches SQL as a
// bound parameter. Image paths are stored relative to the database folder and
// must stay inside it: a path that leads out of the folder (through "..", as
// an absolute path or through a symbolic link) is neither stored nor handed
// out. A database where a trigger, a generated column of one of the ten
// tables, or a view or virtual table in place of one of them, could hold a
// statement without end is refused as if it could not be opened. Every
// statement runs within a budget of SQLite's steps besides: one that goes
// past it is stopped, the database is closed and the user is told.
#pragma once

#include "harness/ImageItem.h"
#include "harness/TestItem.h"
#include "harness/TestResultItem.h"
#include "harness/TestRunItem.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

class QSqlDatabase;
class QSqlQuery;

class ImageDatabase
{
public:
    static const QString kFileName;
    // The steps of SQLite's virtual machine a statement may take to reach its
    // first row, or its next one: a few seconds' work, far beyond what any
    // statement of the harness needs on a database of plain tables.
    static const qint64 kStepBudget;
    // The ten tables of the harness, as the statements name them.
    static const QStringList& tableNames();

    // An empty root path means the current folder. Failures to open go to
    // the debug output; every later statement then yields no rows.
    explicit ImageDatabase(const QString& rootPath, qint64 stepBudget = kStepBudget);
    virtual ~ImageDatabase();
    ImageDatabase(const ImageDatabase&) = delete;
    ImageDatabase& operator=(const ImageDatabase&) = delete;

    bool isOpen() const;
    QString folder() const { return mFolder; }
    // The user tables of the database.
    QStringList tables() const;

    // Tags
    void addImagerTag(const ImagerTag& tag);
    void addStainTag(const StainTag& tag);
    // The new tag's id, 0 when it was not stored.
    int addCustomTag(const CustomTag& tag);
    QList<ImagerTag> imagerTags() const;
    QList<StainTag> stainTags() const;
    QList<QualityTag> qualityTags() const;
    QList<CustomTag> customTags() const;
    // Unknown names fall back to the row 1 "Unknown" tag; an unknown quality to (1, -1).
    ImagerTag imagerTagByName(const QString& name) const;
    StainTag stainTagByName(const QString& name) const;
    QualityTag qualityTagByValue(int quality) const;
    ImagerTag imagerTagById(int id) const;
    StainTag stainTagById(int id) const;
    QualityTag qualityTagById(int id) const;
    TagSet tagSetFromIds(int imagerId, int stainId, int qualityId, const QList<CustomTag>& customTags) const;
    TagSet tagSetFromNames(const QString& imager, const QString& stain, int quality) const;
    QList<CustomTag> imageCustomTags(int imageId) const;
    QList<CustomTag> testCustomTags(int testId) const;

    // Images
    // Stores each image (not its custom tags) stamped with the current time;
    // an image whose path lies outside the folder is left out.
    void addImages(const QList<ImageItem>& images);
    // Rewrites the image's tags, path and expectations, stamps the current
    // time and rewrites its custom-tag links; refused for a path outside the folder.
    void updateImage(const ImageItem& image);
    void setImageCustomTags(const ImageItem& image, const QList<CustomTag>& customTags);
    // The image with its custom-tag links and its results of every run.
    void deleteImage(const ImageItem& image);
    // Every image, the most recently updated first.
    QList<ImageItem> images() const;
    // Not found: id 0 with the database folder as path.
    ImageItem imageByPath(const QString& path) const;
    ImageItem imageOfResult(const TestResultItem& result) const;
    // The testable images a tag selection matches, most recently updated first.
    QList<ImageItem> imagesWithTags(const TagSet& tags) const;
    int countImagesWithTags(const TagSet& tags) const;

    // Paths: copies whose path is relative to the folder, or absolute. A path
    // that leads out of the folder, or is longer than the system takes, comes
    // back empty.
    ImageItem toRelativePath(const ImageItem& image) const;
    ImageItem toAbsolutePath(const ImageItem& image) const;

    // Tests
    void addTest(const TestItem& test);
    // Rewrites the test's tag selection (not its name) and its custom tags.
    void updateTest(const TestItem& test);
    void setTestCustomTags(const TestItem& test, const QList<CustomTag>& customTags);
    // Every test, by name.
    QList<TestItem> tests() const;
    TestItem testOfRun(const TestRunItem& run) const;

    // Runs and results
    TestRunItem addTestRun(const TestItem& test);
    // The runs of a test, newest first.
    QList<TestRunItem> testRuns(const TestItem& test) const;
    void addTestResult(const TestResultItem& result);
    // The results of a run, by image id.
    QList<TestResultItem> testResults(const TestRunItem& run) const;

private:
    struct StepBound;
    using Bindings = std::vector<std::pair<const char*, QVariant>>;

    QSqlDatabase connection() const;
    bool installStepBound(QSqlDatabase& db);
    QString unboundedObject() const;
    // Prepares, binds and runs one statement; false when any step failed. The
    // outcome matters only to reads: a failed statement simply yields no rows.
    bool execute(QSqlQuery& query, const QString& statement, const Bindings& bindings = {}) const;
    // Runs a prepared statement, or moves to its next row, within the budget.
    bool exec(QSqlQuery& query) const;
    bool next(QSqlQuery& query) const;
    // Closes the database, and tells the user, once a statement went past the budget.
    void closeWhenOverBudget() const;
    template <class Tag>
    QList<Tag> namedTags(const QString& statement) const;
    QString absoluteInside(const QString& path) const;
    bool isStorable(const QString& path) const;
    ImageItem readImage(QSqlQuery& query) const;
    QString selectionWhere(const TagSet& tags, QList<int>& values) const;

    QString mConnectionName;
    QString mFolder;
    QString mCanonicalFolder;
    std::unique_ptr<StepBound> mBound;
};
