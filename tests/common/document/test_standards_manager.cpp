/*
 * Checks a store of named standards that joins a fixed built-in list with user files ending in
 * .std in one folder. Saving and removing go through a manager object, which emits
 * standardsChanged when they succeed; reading goes through static methods, which see the result
 * without that object. The tests that use the store begin with a TemporaryHome and compare the
 * signal count, the files on disk and the listing. The last test covers a separate helper that
 * fills a combo box.
 */
#include "document/StandardsManager.h"

#include "settings/DataFolders.h"
#include "system/Exception.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSignalSpy>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>


#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using OstrelNative::Standard;
using OstrelNative::StandardValue;

namespace {

QString nameOf(const Standard& s)
{
    return QString::fromStdWString(s.name());
}

// Finds a built-in by its exact name. Without a match it returns a default Standard, so callers
// that index into the values must spell the name as the list does.
Standard builtIn(const QString& name)
{
    for (const Standard& s : StandardsManager::builtInStandards())
        if (nameOf(s) == name)
            return s;
    return Standard();
}

// Returns the raw bytes, and an empty array both for an empty file and for one that cannot be
// opened.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mask keeps the permission, setuid, setgid and sticky bits and drops the file type. A failed
// stat() also gives 0, so the path should be known to exist before its bits are tested.
mode_t modeOf(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

QString standardsFile(const QString& name)
{
    return StandardsManager::standardsDirectory() + QLatin1Char('/') + name + QStringLiteral(".std");
}

} // namespace

TEST(StandardsManager, BuiltInStandards)
{
    TemporaryHome home;
    const std::vector<Standard> list = StandardsManager::builtInStandards();
    // The last two columns are the first and last values of a standard. They run from high to low,
    // which the inner loop below checks step by step for strict descent, so equal neighbours fail
    // as well.
    const struct { const char* name; int type; int units; int count; float first; float last; } expected[] = {
        {"Varnel Tessaro", 1, 1, 10, 250.0f, 10.0f},
        {"Varnel Twinmark", 1, 1, 12, 250.0f, 2.0f},
        {"Varnel Wide Altira", 1, 1, 9, 200.0f, 6.5f},
        {"Varnel Small Altira", 1, 1, 6, 97.4f, 14.4f},
        {"Varnel Large Altira", 1, 1, 5, 200.0f, 45.0f},
        {"Varnel 20 bp Kestrin Ruler", 2, 2, 50, 1000.0f, 20.0f},
        {"Varnel 100 bp Kestrin Ruler", 2, 2, 10, 1000.0f, 100.0f},
        {"Varnel 100 bp PCR Kestrin Ruler", 2, 2, 30, 3000.0f, 100.0f},
        {"Varnel 500 bp Kestrin Ruler", 2, 2, 16, 8000.0f, 500.0f},
        {"Varnel 1 kb Kestrin Ruler", 2, 3, 15, 15.0f, 1.0f},
        {"Varnel 2.5 kb Kestrin Ruler", 2, 3, 14, 35.0f, 2.5f},
        {"Varnel Pulvex Kestrin Ruler", 2, 2, 10, 2000.0f, 50.0f},
        {"Varnel Tessaro Mass Ruler", 2, 2, 5, 1000.0f, 100.0f},
    };
    // Stops the test on a different length, since the loop indexes both lists with the same
    // counter.
    ASSERT_EQ(list.size(), std::size(expected));
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& e = expected[i];
        const std::vector<StandardValue> values = list[i].values();
        EXPECT_EQ(nameOf(list[i]), QString::fromLatin1(e.name));
        EXPECT_EQ(list[i].type, e.type) << e.name;
        EXPECT_EQ(list[i].units, e.units) << e.name;
        ASSERT_EQ(int(values.size()), e.count) << e.name;
        EXPECT_EQ(values.front().value, e.first) << e.name;
        EXPECT_EQ(values.back().value, e.last) << e.name;
        for (size_t k = 1; k < values.size(); ++k)
            EXPECT_GT(values[k - 1].value, values[k].value) << e.name;
    }

    // Labels and the one band hidden in Nimbra images.
    const std::vector<StandardValue> wide = builtIn("Varnel Wide Altira").values();
    EXPECT_EQ(wide[2].label, L"Phosphorylase b");
    EXPECT_TRUE(wide[8].notVisibleInNM);
    // Together with the check of entry 8 this proves that no other band of this standard is
    // hidden.
    EXPECT_EQ(std::count_if(wide.begin(), wide.end(), [](const StandardValue& v) { return v.notVisibleInNM; }), 1);
    const std::vector<StandardValue> pcr = builtIn("Varnel 100 bp PCR Kestrin Ruler").values();
    EXPECT_EQ(pcr.front().label, L"Reference Band");
    EXPECT_EQ(pcr.back().label, L"Reference Band");
    EXPECT_EQ(std::count_if(pcr.begin(), pcr.end(), [](const StandardValue& v) { return !v.label.empty(); }), 2);
    // Fifty values from 1000 down to 20 lie 20 apart, so index 40 holds 1000 - 40 * 20 = 200.
    EXPECT_EQ(builtIn("Varnel 20 bp Kestrin Ruler").values()[40].label, L"Reference Band");   // 200 bp

    // No folder: only the built-ins.
    int count = 0;
    EXPECT_EQ(StandardsManager::allStandards(&count).size(), 13u);
    // The output argument receives the number of built-ins, which lead the list.
    EXPECT_EQ(count, 13);
    EXPECT_TRUE(StandardsManager::isBuiltInStandard(QStringLiteral("Varnel Tessaro")));
    // Names compare with letter case counting.
    EXPECT_FALSE(StandardsManager::isBuiltInStandard(QStringLiteral("varnel tessaro")));
    // An unknown name does not throw; it gives a standard with an empty name and no values.
    const Standard missing = StandardsManager::standard(QStringLiteral("nothing"));
    EXPECT_TRUE(missing.name().empty());
    EXPECT_EQ(missing.values().size(), 0u);
}

TEST(StandardsManager, CopyRenameDelete)
{
    TemporaryHome home;
    StandardsManager manager;
    // The counts below are running totals: one save makes 1, and the save and removal of the
    // rename make 3.
    QSignalSpy changed(&manager, &StandardsManager::standardsChanged);

    // A copy of a built-in under a new name reads back equal, hidden band included.
    Standard copy = builtIn("Varnel Wide Altira");
    // The accented letter takes the name through both the file name and the XML text, so an
    // encoding loss in either would break the comparisons below.
    copy.setName(L"My Altira \u00e9");
    manager.saveStandard(copy);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(StandardsManager::standardFileExists(QStringLiteral("My Altira \u00e9")));
    EXPECT_TRUE(StandardsManager::loadStandardFile(QStringLiteral("My Altira \u00e9.std")) == copy);
    EXPECT_TRUE(StandardsManager::standard(QStringLiteral("My Altira \u00e9")) == copy);
    const QString path = standardsFile(QStringLiteral("My Altira \u00e9"));
    const QByteArray text = contents(path);
    EXPECT_TRUE(text.startsWith("<!DOCTYPE XML>\n<lumisto_standard>\n <standard>")) << text.constData();
    // The hidden band is stored as an attribute with the value 1.
    EXPECT_TRUE(text.contains("notVisibleInNM=\"1\"")) << text.constData();
    EXPECT_EQ(modeOf(path) & 0113, 0u);   // no execute bits, not world-writable
    // Execute bits are not tested here, because a folder needs them to be entered.
    EXPECT_EQ(modeOf(StandardsManager::standardsDirectory()) & 0002, 0u);

    // Rename: save under the new name, remove the old file.
    Standard renamed = copy;
    renamed.setName(L"Renamed");
    manager.saveStandard(renamed);
    // Removal comes after the save, so a refused or failed save under the new name would leave the
    // old file in place.
    EXPECT_TRUE(manager.removeStandardFile(QStringLiteral("My Altira \u00e9")));
    EXPECT_EQ(changed.count(), 3);
    int builtIns = 0;
    const std::vector<Standard> all = StandardsManager::allStandards(&builtIns);
    // 13 built-ins and one user file; user standards follow the built-ins, so the renamed one is
    // last.
    ASSERT_EQ(all.size(), 14u);
    EXPECT_EQ(nameOf(all.back()), QStringLiteral("Renamed"));

    // Removing what is not there: false, no signal.
    EXPECT_FALSE(manager.removeStandardFile(QStringLiteral("My Altira \u00e9")));
    EXPECT_EQ(changed.count(), 3);

    // A user copy bearing a built-in's name lists after the built-ins; lookups find the built-in.
    Standard shadow(L"Varnel Tessaro", 2, 2);
    shadow.addValue(StandardValue{L"", 1.0f, false});
    manager.saveStandard(shadow);
    // 13 built-ins, "Renamed" and the copy: a shared name does not merge or hide entries in the
    // list.
    EXPECT_EQ(StandardsManager::allStandards().size(), 15u);
    EXPECT_EQ(StandardsManager::standard(QStringLiteral("Varnel Tessaro")).type, 1);
}

TEST(StandardsManager, BadNamesAreRefused)
{
    TemporaryHome home;
    StandardsManager manager;
    QSignalSpy changed(&manager, &StandardsManager::standardsChanged);
    // The place where "../escaped" would land if the name were joined to the folder path
    // unchecked.
    const QString outside = home.path("data/escaped.std");
    // The names cover the parent folder, path separators, an embedded null character, an empty
    // name and a question mark. The explicit length of 8 keeps the null character and the text
    // after it; without it the string would end at "nul", an ordinary name.
    const QString names[] = {QStringLiteral(".."), QStringLiteral("../escaped"), QStringLiteral("a/b"),
                             QString::fromUtf8("nul\0here", 8), QString(), QStringLiteral("what?")};
    for (const QString& name : names) {
        Standard s(name.toStdWString(), 1, 1);
        s.addValue(StandardValue{L"", 5.0f, false});
        // Uses try and catch instead of EXPECT_THROW because the message text is checked too.
        try {
            manager.saveStandard(s);
            ADD_FAILURE() << "saved " << name.toStdString();
        } catch (const OstrelNative::Exception& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("cannot be used as a file name"))) << e.message().toStdString();
        }
        // Query and removal answer false for such names, where saving throws.
        EXPECT_FALSE(StandardsManager::standardFileExists(name));
        EXPECT_FALSE(manager.removeStandardFile(name));
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_TRUE(QDir(StandardsManager::standardsDirectory()).entryList(QDir::Files).isEmpty());
    // Loading takes a file name with its suffix and refuses a path in the same way.
    EXPECT_THROW(StandardsManager::loadStandardFile(QStringLiteral("../x.std")), OstrelNative::Exception);

    // A name read from a file is only a name: saving it under that name is refused too.
    TemporaryHome::writeFile(standardsFile(QStringLiteral("innocent")),
                             "<!DOCTYPE XML>\n<lumisto_standard><standard><name>../escaped</name>"
                             "<type>1</type><units>1</units></standard></lumisto_standard>\n");
    // The file's own name is acceptable, so loading succeeds and returns the stored name
    // unchanged. The check belongs to saving, where a name turns into a path.
    const Standard foreign = StandardsManager::loadStandardFile(QStringLiteral("innocent.std"));
    EXPECT_EQ(nameOf(foreign), QStringLiteral("../escaped"));
    EXPECT_THROW(manager.saveStandard(foreign), OstrelNative::Exception);
    EXPECT_FALSE(QFile::exists(outside));
}

TEST(StandardsManager, FilesThatDoNotRead)
{
    TemporaryHome home;
    TemporaryHome::writeFile(standardsFile(QStringLiteral("broken")), "<lumisto_standard><standard>\n<name>x");
    TemporaryHome::writeFile(standardsFile(QStringLiteral("bare")), "<other_root><nothing/></other_root>");
    // The root element is named "x", so reading does not depend on the root's name. The name
    // inside differs from the file name on purpose.
    TemporaryHome::writeFile(standardsFile(QStringLiteral("Stored")),
                             "<x><standard><name>Inside name</name><type>2</type><units>3</units></standard></x>");

    try {
        StandardsManager::loadStandardFile(QStringLiteral("broken.std"));
        ADD_FAILURE() << "broken XML read";
    } catch (const OstrelNative::Exception& e) {
        // The message holds the bare file name, not the full path, followed by the parser's text
        // and position.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Unable to read configuration file.\nbroken.std\n")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("\nline: 2 column: "))) << e.message().toStdString();
    }
    try {
        StandardsManager::loadStandardFile(QStringLiteral("absent.std"));
        ADD_FAILURE() << "absent file read";
    } catch (const OstrelNative::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unable to open configuration file.\nabsent.std"));
    }

    // The broken file is left out; the bare one lists as a default standard;
    // the stored name wins over the file name. Order: file names, letter case counting.
    const std::vector<Standard> all = StandardsManager::allStandards();
    // 13 built-ins plus "Stored.std" and "bare.std"; one unreadable file does not stop the
    // listing.
    ASSERT_EQ(all.size(), 15u);
    // "Stored" precedes "bare" because capital letters sort before small ones.
    EXPECT_EQ(nameOf(all[13]), QStringLiteral("Inside name"));
    EXPECT_EQ(all[13].units, 3);
    EXPECT_TRUE(all[14].name().empty());
    EXPECT_EQ(all[14].type, 1);
    // standardExists() goes by the name inside the file, standardFileExists() by the file name, so
    // the two may differ.
    EXPECT_TRUE(StandardsManager::standardExists(QStringLiteral("Inside name")));
    EXPECT_FALSE(StandardsManager::standardFileExists(QStringLiteral("Inside name")));
}

TEST(StandardsManager, AFailedSaveKeepsTheOldFile)
{
    TemporaryHome home;
    StandardsManager manager;
    Standard first(L"Kept", 1, 1);
    first.addValue(StandardValue{L"a", 10.0f, false});
    manager.saveStandard(first);
    const QString path = standardsFile(QStringLiteral("Kept"));
    const QByteArray before = contents(path);

    // A file size limit makes the longer replacement fail part way, as a full
    // disk would; this works for every user, the superuser included.
    Standard second(L"Kept", 2, 2);
    // 200 bands make the replacement far longer than the limit set below, which leaves 64 bytes
    // beyond the size of the old file.
    for (int i = 0; i < 200; ++i)
        second.addValue(StandardValue{L"band", float(i), false});
    // Created after the first save, so the expected count of 0 concerns the failing save alone.
    QSignalSpy changed(&manager, &StandardsManager::standardsChanged);
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Lowers the soft limit only; the hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = rlim_t(before.size() + 64);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The outcome is kept in a flag and judged after the limit is restored. Checks made in between
    // use EXPECT, because an ASSERT would return early and leave the whole process under the small
    // limit.
    bool thrown = false;
    try {
        manager.saveStandard(second);
    } catch (const OstrelNative::Exception& e) {
        thrown = true;
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Unable to write configuration file.\n"))) << e.message().toStdString();
        // A write that ends short names its cause, not "Unknown error".
        EXPECT_TRUE(e.message().endsWith(QString::fromLocal8Bit(std::strerror(EFBIG)))) << e.message().toStdString();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_TRUE(thrown);
    EXPECT_EQ(contents(path), before);
    EXPECT_EQ(changed.count(), 0);
    // Hidden files are listed too, so that a leftover temporary file would be noticed.
    EXPECT_EQ(QDir(StandardsManager::standardsDirectory()).entryList(QDir::Files | QDir::Hidden),
              QStringList(QStringLiteral("Kept.std")));
}

TEST(StandardsManager, RegressionMethodCombo)
{
    QComboBox combo;
    // The old item must disappear: the count below is 4, not 5.
    combo.addItem(QStringLiteral("old"));
    // Set up after the first item, since adding an item to an empty combo box changes its current
    // index and emits the signal.
    QSignalSpy spy(&combo, QOverload<int>::of(&QComboBox::currentIndexChanged));
    fillRegressionMethodCombo(&combo, 2);
    ASSERT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("Linear (semi-log)"));
    EXPECT_EQ(combo.itemText(3), QStringLiteral("Cubic Spline"));
    EXPECT_EQ(combo.currentIndex(), 2);
    // An index outside the four methods selects the first one.
    fillRegressionMethodCombo(&combo, 7);
    EXPECT_EQ(combo.currentIndex(), 0);
    // The index moved from 0 to 2 and back, yet no signal came out, so filling the box does not
    // trigger connected slots.
    EXPECT_EQ(spy.count(), 0);
}
