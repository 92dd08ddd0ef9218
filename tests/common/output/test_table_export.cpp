/*
 * Checks how lane, band and volume tables leave the program: as delimited text files, on the
 * clipboard and as workbooks handed to the desktop. A row source turns a delimiter into quoted
 * lines and may set a header flag; ExportTable passes those lines on to a file, to HTML and tab
 * text, or to the spreadsheet writer. Many results are read back by independent readers in Python,
 * so the tests do not rest on the program's own parser alone. The tests share state of the whole
 * process, namely the default locale, the settings, TMPDIR and the desktop opener, so these are
 * set before an export and the locale, TMPDIR and opener are put back afterwards.
 */
#include "CLibraryLocale.h"
#include "OpenRecorder.h"
#include "OutsideReaders.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

#include "../results/TableFixtures.h"

#include "output/CSVTokenizer.h"
#include "output/DesktopOpener.h"
#include "output/ExportMimeData.h"
#include "output/ExportTable.h"
#include "output/LaneBandExport.h"
#include "output/LaneBandExporter.h"
#include "output/SpreadsheetWriter.h"
#include "output/VolumeExport.h"

#include "controllers/VolumeController.h"
#include "results/BandAttributes.h"
#include "results/VolumeAttributes.h"
#include "settings/FKSettings.h"

#include "model/Lane.h"
#include "system/Exception.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iterator>

namespace {

using LumistoTest::addLanesWithBands;

// Joins the rows into one text, so that a failed comparison prints the whole table and not just
// two lists that differ.
QString lines(const QStringList& list)
{
    return list.join(QLatin1Char('\n'));
}

// A file that cannot be opened gives the same empty result as an empty file, so a comparison with
// expected contents fails in both cases.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failure's cause as the C library words it in the user's language.
QString causeText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The lane-and-band table shows only the band number and the band label.
void showNumberAndLabelOnly()
{
    QVariantList hidden;
    // Hides the columns from MolecularWeight to the last, which relies on the number and the label
    // standing before it in the enumeration.
    for (int i = BandAttributes::MolecularWeight; i < BandAttributes::kColumnCount; ++i)
        hidden << i;
    FKSettings().setLaneBandTableColumnsNotDisplayed(hidden);
}

using LumistoTest::OpenRecorder;

// Sets the locale that QLocale() yields for as long as the object lives. It must be a named
// variable, since a temporary would end within its own statement. At the end the system's locale
// becomes the default, whatever was the default before.
struct DefaultLocale
{
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(QLocale::system()); }
};

} // namespace

TEST(CSVTokenizer, SplitsLinesAsTheExportsWriteThem)
{
    struct Case
    {
        QString line;
        QStringList cells;
    };
    // A delimiter ends a cell and opens no further one at the end of the line: "text" with three
    // commas gives three cells, and a single comma gives one empty cell. Blanks alone before a
    // delimiter count as empty, while those after text or inside quotes stay. Doubled quotes stand
    // for one, and a quote left open runs to the end of the line.
    const QList<Case> cases = {
        {"\"text\",,,", {"text", "", ""}},
        {" ,\"value\"", {"", "value"}},
        {"\"a\",\"b\",", {"a", "b"}},
        {"\"x, y \",keep  ,", {"x, y ", "keep  "}},
        {"\"open, to the end", {"open, to the end"}},
        {"\"Lane \"\"B\"\", left\",\"1\"", {"Lane \"B\", left", "1"}},
        {"\"\"\"\"", {"\""}},
        {"   ", {}},
        {"", {}},
        {",", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSVTokenizer::splitLine(c.line, ','), c.cells) << c.line.toStdString();

    // The rows have two cells and one, so the column count is that of the widest row. Asking
    // beyond a short row or beyond the last row gives an empty text, not an error.
    const CSVTokenizer table({"\"a\",\"b\"", "\"c\""}, ',');
    EXPECT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.columnCount(), 2);
    EXPECT_EQ(table.cell(1, 1), QString());
    EXPECT_EQ(table.cell(5, 0), QString());
    EXPECT_EQ(CSVTokenizer({}, ',').columnCount(), 0);
}

TEST(ExportTable, QuotesValuesByTheirType)
{
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case
    {
        QVariant value;
        QString quoted;
    };
    // Whole numbers are written without grouping. Fractions take six decimals and the default
    // locale's separators, so 12345.6 becomes 12,345.600000 in US English; its comma is one reason
    // why numbers are quoted as well.
    const QList<Case> cases = {
        {7, "\"7\""},
        {qlonglong(-12345678901), "\"-12345678901\""},
        {QStringLiteral("N/A"), "\"N/A\""},
        {0.5, "\"0.500000\""},
        {12345.6, "\"12,345.600000\""},
        {-2.25, "\"-2.250000\""},
        {QStringLiteral("Lane \"B\", left"), "\"Lane \"\"B\"\", left\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportTable::quoteValue(c.value), c.quoted) << c.quoted.toStdString();
}

TEST(ExportTable, FormulaGuardMarksOnlyCellsASpreadsheetWouldEvaluate)
{
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case
    {
        QString line;
        QString delimiter;
        QString guarded;
    };
    // The mark is an apostrophe placed inside the quotes, and a bare formula is quoted on the way.
    // A sign alone does not decide: "-1,234.500000" and "+5" are numbers and stay, whereas "+1-2"
    // and a lone "-" are marked. A leading tab or carriage return is marked too, and an equals
    // sign further into a cell does not matter.
    const QList<Case> cases = {
        {"\"=1+2\",\"-1,234.500000\",", ",", "\"'=1+2\",\"-1,234.500000\","},
        {"\"+1-2\";\"@SUM(A1)\";\"-\"", ";", "\"'+1-2\";\"'@SUM(A1)\";\"'-\""},
        {"\"\tx\"\t\"\rcmd\"\t\"ok\"", "\t", "\"'\tx\"\t\"'\rcmd\"\t\"ok\""},
        {"=HYPERLINK(1),\"+5\", ,", ",", "\"'=HYPERLINK(1)\",\"+5\", ,"},
        {"\"a\"\"=b\",\"=c\"\"\"", ",", "\"a\"\"=b\",\"'=c\"\"\""},
        // Without a delimiter a reader sees one cell per line.
        {"\"1\"\"=2\"", "", "\"1\"\"=2\""},
        {"\"=1\"\"2\"", "", "\"'=1\"\"2\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportTable::guardFormulas(c.line, c.delimiter), c.guarded) << c.line.toStdString();
}

TEST(ExportTable, FilesReadBackWithPythonCsvForEveryDelimiterAndRowSource)
{
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    TemporaryHome home;
    FKSettings().initDefaults();
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    auto document = LumistoTest::documentOnGel(LumistoTest::tableGel());
    addLanesWithBands(*document, {2, 1});
    OstrelNative::Lane& first = *document->laneAndBandManager()->laneFrame(0)->lanes()[0];
    // This label holds both a quote and a comma, so it breaks into pieces under the comma
    // delimiter unless the quotes are doubled and the cell is quoted.
    first.setLabel(L"Lane \"B\", left");
    // Starts like a formula without being a number, so the file must hold it with an apostrophe in
    // front.
    first.bands()[0]->setLabel(L"+1-2");
    showNumberAndLabelOnly();

    // A row source as the export calls it: it gets the delimiter to put between cells, sets the
    // header flag by reference and returns one text per line. Both rows have two cells, so a wrong
    // split shows in the comparison.
    const ExportTable::RowSource plain = [](const QString& d, bool& header) {
        header = true;
        return QStringList{ExportTable::quoteValue(QStringLiteral("T, \"x\"")) + d + ExportTable::quoteValue(2),
                           ExportTable::quoteValue(-3.5) + d + ExportTable::quoteValue(-7)};
    };
    struct Setting
    {
        QString stored;
        QString python;
    };
    // The tab is stored as a word and not as the character itself, so the setting and the
    // delimiter given to the Python reader are kept apart.
    const QList<Setting> settings = {{",", ","}, {";", ";"}, {"<TAB>", "\t"}};
    for (const Setting& setting : settings) {
        FKSettings().setExportDelimiter(setting.stored);
        // Names the files by character code, because a delimiter is an awkward part of a file
        // name: the comma gives 44 and the semicolon 59.
        const QString name = setting.stored == "<TAB>" ? "tab" : QString::number(setting.stored.at(0).unicode());

        const QString plainPath = dir.filePath(name + "-plain.csv");
        ASSERT_TRUE(ExportTable().exportToFile(plain, plainPath));
        const QList<QStringList> plainRows = LumistoTest::readCsvWithPython(plainPath, setting.python);
        ASSERT_EQ(plainRows.size(), 2) << name.toStdString();
        EXPECT_EQ(plainRows[0], QStringList({"T, \"x\"", "2"}));
        // The negative numbers come back without an apostrophe: the guard must not turn values
        // into text.
        EXPECT_EQ(plainRows[1], QStringList({"-3.500000", "-7"}));

        for (bool sideBySide : {true, false}) {
            LaneBandExport lanes("Gel", sideBySide, document->laneAndBandManager());
            const QString path = dir.filePath(name + (sideBySide ? "-side.csv" : "-stacked.csv"));
            lanes.selectFileName(path);
            lanes.exportToCsv();
            const QList<QStringList> rows = LumistoTest::readCsvWithPython(path, setting.python);
            // The two layouts put a label in different rows and columns, so the cells are gathered
            // into one list and searched there.
            const QStringList all = [&] {
                QStringList cells;
                for (const QStringList& row : rows)
                    cells << row;
                return cells;
            }();
            EXPECT_TRUE(all.contains("Lane 1 - Lane \"B\", left"))
                << name.toStdString() << " " << fileBytes(path).constData();
            EXPECT_TRUE(all.contains("'+1-2")) << name.toStdString();
            EXPECT_EQ(rows.value(0).value(0), "Gel");
        }

        VolumeExport volumes("Gel, \"2\"", document->volumeManager());
        const QString volumePath = dir.filePath(name + "-volumes.csv");
        volumes.selectFileName(volumePath);
        ASSERT_TRUE(volumes.exportToCsv());
        // value() gives an empty result for a missing row or cell, so a file that came out empty
        // fails the comparison instead of stopping the run.
        EXPECT_EQ(LumistoTest::readCsvWithPython(volumePath, setting.python).value(0).value(0), "Gel, \"2\"");
    }

    // No delimiter: the cells run together, each still quoted.
    FKSettings().setExportDelimiter(QString());
    const QString joined = dir.filePath("joined.csv");
    ASSERT_TRUE(ExportTable().exportToFile(plain, joined));
    // A reader sees one cell per line, and the second one starts like a formula.
    EXPECT_EQ(fileBytes(joined), QByteArray("\"T, \"\"x\"\"\"\"2\"\r\n\"'-3.500000\"\"-7\"\r\n"));
}

TEST(LaneBandExporter, BothLayoutsWithLabelsAndTitlesOnAndOff)
{
    TemporaryHome home;
    FKSettings().initDefaults();
    ScriptedDialogs dialogs;
    auto document = LumistoTest::documentOnGel(LumistoTest::tableGel());
    // The middle lane has no bands, so both layouts must show what they do with a lane that is
    // present but empty.
    addLanesWithBands(*document, {3, 0, 2});
    showNumberAndLabelOnly();
    LaneAndBandManager* manager = document->laneAndBandManager();
    const QStringList titles = BandAttributes(manager).columnTitles();
    // The two visible column titles as one lane's header. Side by side they are repeated for each
    // of the three lanes.
    const QString t = "\"" + titles[0] + "\",\"" + titles[1] + "\"";

    struct Case
    {
        bool sideBySide;
        bool labels;
        bool titles;
        QStringList expected;
    };
    // Side by side, three lanes of two columns make six cells per line, and there are three band
    // lines since the longest lane has three bands. The lane without bands leaves its two cells
    // empty. Stacked, that lane still takes one line: its label alone, or an empty line when
    // labels are off. With labels on, a blank first cell marks the further bands of the same lane.
    const QList<Case> cases = {
        {true, true, true,
         {"\"Gel\",,,,,,", "\"Lane 1\",,\"Lane 2 - ladder\",,\"Lane 3\",,", t + "," + t + "," + t + ",",
          "\"1\",\"\",,,\"1\",\"\",", "\"2\",\"\",,,\"2\",\"\",", "\"3\",\"\",,,,,"}},
        {true, false, false,
         {"\"Gel\",,,,,,", "\"1\",\"\",,,\"1\",\"\",", "\"2\",\"\",,,\"2\",\"\",", "\"3\",\"\",,,,,"}},
        {false, true, true,
         {"\"Gel\",,,", "," + t, "\"Lane 1\",\"1\",\"\"", " ,\"2\",\"\"", " ,\"3\",\"\"", "\"Lane 2 - ladder\"",
          "\"Lane 3\",\"1\",\"\"", " ,\"2\",\"\""}},
        {false, false, true,
         {"\"Gel\",,,", t, "\"1\",\"\"", "\"2\",\"\"", "\"3\",\"\"", "", "\"1\",\"\"", "\"2\",\"\""}},
        {false, true, false,
         {"\"Gel\",,,", "\"Lane 1\",\"1\",\"\"", " ,\"2\",\"\"", " ,\"3\",\"\"", "\"Lane 2 - ladder\"",
          "\"Lane 3\",\"1\",\"\"", " ,\"2\",\"\""}},
    };
    for (const Case& c : cases) {
        // Both switches are stored before the table is built, so that this pass cannot run with
        // the settings of the one before.
        FKSettings().setExportLaneHeaders(c.labels);
        FKSettings().setExportColumnHeaders(c.titles);
        LaneBandExport table("Gel", c.sideBySide, manager);
        QTemporaryDir dir;
        FKSettings().setExportDelimiter(",");
        table.selectFileName(dir.filePath("t.csv"));
        table.exportToCsv();
        const QString written = QString::fromUtf8(fileBytes(dir.filePath("t.csv")));
        // Lines end in a carriage return and a line feed, the last one included, hence the extra
        // ending after the join.
        EXPECT_EQ(written, c.expected.join("\r\n") + "\r\n")
            << "side " << c.sideBySide << " labels " << c.labels << " titles " << c.titles;
    }

    // Without lanes the name line stands alone and there is no header line.
    LaneBandExporter empty("Gel");
    empty.configure(titles, true, {});
    // Starts as true so that the check below proves rows() clears the flag and does not merely
    // leave it alone.
    bool header = true;
    EXPECT_EQ(empty.rows(",", header), QStringList("\"Gel\""));
    EXPECT_FALSE(header);

    // The report's table of one lane: titles, then its bands with display
    // texts; a lane that does not exist gives nothing.
    FKSettings().setExportColumnHeaders(true);
    LaneBandExport report(QString(), false, manager);
    const int32_t frame = manager->laneFrame(0)->id();
    // The table is asked for by the ids of frame and lane, not by position. The third lane has two
    // bands, which gives the title line and two band lines, without a name line.
    const int32_t third = manager->laneFrame(0)->lanes()[2]->id();
    EXPECT_EQ(lines(report.laneTable(frame, third, {}, true)), lines({t, "\"1\",\"\"", "\"2\",\"\""}));
    EXPECT_TRUE(report.laneTable(frame, 9999, {}, true).isEmpty());
}

TEST(VolumeExport, VolumesComeOutByNumberInBothOrientations)
{
    TemporaryHome home;
    FKSettings().initDefaults();
    auto document = LumistoTest::documentOnGel(LumistoTest::tableGel());
    VolumeController* controller = document->volumeController();
    // Numbers go to unknown volumes first, so the list's order is 3, 1, 4, 2.
    const OstrelNative::Volume::EKind kinds[] = {OstrelNative::Volume::KindBackground,
                                                 OstrelNative::Volume::KindUnknown,
                                                 OstrelNative::Volume::KindStandard,
                                                 OstrelNative::Volume::KindUnknown};
    int x = 10;
    for (auto kind : kinds) {
        OstrelNative::Volume v = LumistoTest::squareVolume(x, 30, 20);
        v.setKind(kind);
        controller->addVolume(v, VolumeUndo::AddRectangle);
        x += 60;
    }
    QList<int> order;
    for (const OstrelNative::Volume& v : document->volumeManager()->volumes())
        order << v.number();
    // The list must really be out of number order here. If it already ran 1, 2, 3, 4, the exports
    // below would pass without any sorting.
    ASSERT_EQ(order, QList<int>({3, 1, 4, 2}));

    QVariantList hidden;
    // Leaves the columns before VolumeLabel and the type column. The expected titles are therefore
    // those at index 0 and index 2.
    for (int i = VolumeAttributes::VolumeLabel; i < VolumeAttributes::kColumnCount; ++i) {
        if (i != VolumeAttributes::VolumeType)
            hidden << i;
    }
    FKSettings().setVolumeTableColumnsNotDisplayed(hidden);
    const QStringList titles = VolumeAttributes(document->volumeManager()).columnTitles();
    const QString a = "\"" + titles[0] + "\"";
    const QString b = "\"" + titles[2] + "\"";

    // With this orientation each volume is a row under a line of titles, so the header flag must
    // turn true.
    FKSettings().setVolumeTableOrientation(true);
    bool header = false;
    EXPECT_EQ(lines(VolumeExport("Gel", document->volumeManager()).rows(",", header)),
              lines({"\"Gel\",,", a + "," + b, "\"1\",\"Unknown\"", "\"2\",\"Unknown\"", "\"3\",\"Background\"",
                     "\"4\",\"Standard\""}));
    EXPECT_TRUE(header);

    // Turned round, each volume is a column and the titles run down the first one: one title
    // column and four volumes make the five commas of the name line. The flag is still true from
    // the call before, so the check also proves that it is cleared.
    FKSettings().setVolumeTableOrientation(false);
    EXPECT_EQ(lines(VolumeExport("Gel", document->volumeManager()).rows(",", header)),
              lines({"\"Gel\",,,,,", a + ",\"1\",\"2\",\"3\",\"4\"",
                     b + ",\"Unknown\",\"Unknown\",\"Background\",\"Standard\""}));
    EXPECT_FALSE(header);
}

TEST(ExportTable, ClipboardHoldsEscapedHtmlAndTabTextInUtf8)
{
    // The sample text has a character outside ASCII, an empty cell, and markup together with
    // something close to an entity, which tests encoding and escaping in one table.
    const ExportTable::RowSource rows = [](const QString& d, bool& header) {
        header = true;
        return QStringList{ExportTable::quoteValue(QStringLiteral("Gel µ")) + d + ExportTable::quoteValue(QString()),
                           ExportTable::quoteValue(QStringLiteral("<i>&amp")) + d + ExportTable::quoteValue(3)};
    };
    ExportTable().copyToClipboard(rows);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->formats(), QStringList({"text/html", "text/plain"}));
    // The text form uses tabs whatever delimiter is stored for files, and it keeps the quotes and
    // the line endings of the files.
    EXPECT_EQ(data->data("text/plain"), QString("\"Gel µ\"\t\"\"\r\n\"<i>&amp\"\t\"3\"\r\n").toUtf8());
    EXPECT_TRUE(data->data("image/png").isEmpty());

    const QByteArray html = data->data("text/html");
    // The HTML has to pass an XML parser, which is stricter than a browser: an unclosed element or
    // a bare ampersand would be reported.
    EXPECT_EQ(LumistoTest::xmllintErrors(html), QByteArray());
    EXPECT_TRUE(html.contains(QString("<th>Gel µ</th>").toUtf8()));
    // The ampersand is escaped itself, so the text "&amp" is written as "&amp;amp" and is shown as
    // it was typed.
    EXPECT_TRUE(html.contains("<td align=\"right\" valign=\"middle\">&lt;i&gt;&amp;amp</td>"));
    EXPECT_FALSE(html.contains("<i>"));

    // Without the header flag every cell is a td.
    const QString plain = ExportTable().toHtml([](const QString& d, bool&) {
        return QStringList{"\"a\"" + d + "\"b\"", "\"c\""};
    });
    EXPECT_FALSE(plain.contains("<th>"));
    // Two rows of two columns: the second row has one cell and is filled up to the width of the
    // first, which makes four.
    EXPECT_EQ(plain.count("<td "), 4);
}

TEST(ExportTable, SpreadsheetKeepsNumbersNumericAndIsHandedToTheDesktop)
{
    TemporaryHome home;
    FKSettings().initDefaults();
    OpenRecorder desktop;
    // The last cell is a text that looks like a formula. In a workbook the cell type keeps it
    // harmless to calculation, so it is expected back without an apostrophe.
    const ExportTable::RowSource rows = [](const QString& d, bool&) {
        return QStringList{"\"Gel\"" + d + d + d, ExportTable::quoteValue(-2.5) + d + ExportTable::quoteValue(4) + d +
                                                  ExportTable::quoteValue(QStringLiteral("=1+1"))};
    };
    ASSERT_EQ(ExportTable().exportToExcel(rows, false), 0);
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_TRUE(desktop.opened[0].endsWith(".xlsx"));
    // The reader gives a cell's address, a type letter, s for text or n for number, and the value.
    // The empty cells after the name are not listed.
    EXPECT_EQ(LumistoTest::readWorkbookWithPython(desktop.opened[0]),
              QStringList({"A1=s:Gel", "A2=n:-2.5", "B2=n:4", "C2=s:=1+1"}))
        << LumistoTest::readWorkbookWithPython(desktop.opened[0]).join(' ').toStdString();
    // The folder is private to the user.
    EXPECT_EQ(int(QFileInfo(QFileInfo(desktop.opened[0]).absolutePath()).permissions() & 0x0077), 0);

    // More than 256 columns: refused unless the limit is lifted; wider than a
    // sheet: an error code, nothing opened.
    auto wide = [](int columns) {
        // The column count is captured by value, because the row source is called after this
        // function has returned and its parameter is gone.
        return [columns](const QString& d, bool&) {
            QStringList cells;
            for (int i = 0; i < columns; ++i)
                cells << ExportTable::quoteValue(i);
            return QStringList(cells.join(d));
        };
    };
    EXPECT_EQ(ExportTable().exportToExcel(wide(257), false), ExportTable::kColumnLimitExceeded);
    EXPECT_EQ(ExportTable().exportToExcel(wide(256), false), 0);
    EXPECT_EQ(ExportTable().exportToExcel(wide(300), true), 0);
    EXPECT_EQ(ExportTable().exportToExcel(wide(SpreadsheetWriter::kMaxColumns + 1), true),
              SpreadsheetWriter::kTableTooLarge);
    // The first export and the ones with 256 and 300 columns were opened. The two refused tables
    // must not have reached the desktop.
    EXPECT_EQ(desktop.opened.size(), 3);
    // Column KN is number 300, as K is 11 and N is 14: 11 x 26 + 14. The cells count from 0, so
    // the last one holds 299.
    EXPECT_TRUE(LumistoTest::readWorkbookWithPython(desktop.opened.last()).contains("KN1=n:299"));
}

// On a German desktop the lane table's file quotes its numbers with decimal
// commas, as the user reads them; the workbook's numbers are the file
// format's own, whatever locale the C library was given.
TEST(LaneBandExport, WorkbookNumbersAreInTheFileFormatsNotation)
{
    TemporaryHome home;
    FKSettings().initDefaults();
    ScriptedDialogs dialogs;
    OpenRecorder desktop;
    const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    // Qt's default locale and the C library's are separate settings. The table's text follows the
    // first, while number formatting through the C library would follow this one and put a comma
    // into the workbook.
    const CLibraryNumericLocale comma("de_DE.UTF-8");
    // Without the locale the test would prove nothing about the C library, so it stops here
    // instead of passing.
    ASSERT_TRUE(comma.isSet()) << "scripts/setup makes the locale";
    auto document = LumistoTest::documentOnGel(LumistoTest::tableGel());
    addLanesWithBands(*document, {3, 2});
    FKSettings().setExportDelimiter(",");
    LaneBandExport table("Gel", false, document->laneAndBandManager());
    QTemporaryDir dir;
    table.selectFileName(dir.filePath("t.csv"));
    table.exportToCsv();
    // The text file serves as the record of what the user sees: the workbook's numbers are
    // compared with it cell by cell.
    const CSVTokenizer shown(QString::fromUtf8(fileBytes(dir.filePath("t.csv"))).split("\r\n"), QLatin1Char(','));
    table.exportToExcel();
    ASSERT_EQ(desktop.opened.size(), 1) << dialogs.messages().size();
    const QStringList cells = LumistoTest::readWorkbookWithPython(desktop.opened[0]);

    const QRegularExpression cell("^([A-Z])([0-9]+)=n:(.*)$");
    // A plain number with a point for the decimals and no grouping, optionally with an exponent.
    const QRegularExpression fileNumber("^-?[0-9]+(\\.[0-9]+)?([Ee][-+]?[0-9]+)?$");
    int numbers = 0;
    int fractions = 0;
    for (const QString& text : cells) {
        const QRegularExpressionMatch m = cell.match(text);
        if (!m.hasMatch())
            continue;
        ++numbers;
        const QString value = m.captured(3);
        ASSERT_TRUE(fileNumber.match(value).hasMatch()) << text.toStdString();
        fractions += value.contains('.');
        // Addresses count from 1 and from A, the tokenizer from 0: cell C4 is row 3, column 2. The
        // pattern above takes one column letter, which keeps this subtraction valid.
        const int row = m.captured(2).toInt() - 1;
        const int column = m.captured(1).at(0).unicode() - 'A';
        bool ok = false;
        const double expected = QLocale().toDouble(shown.row(row).value(column), &ok);
        ASSERT_TRUE(ok) << text.toStdString() << " shown as " << shown.row(row).value(column).toStdString();
        // An exact comparison: the workbook has to hold the value as the table shows it, read in
        // the German notation, with no digits beyond it.
        EXPECT_EQ(value.toDouble(), expected) << text.toStdString();
    }
    // Guards against an empty run: the loop skips cells that do not match and could otherwise end
    // without having compared a number. The fractions matter most, since only they differ between
    // comma and point.
    EXPECT_GT(numbers, 0) << cells.join(' ').toStdString();
    EXPECT_GT(fractions, 0) << cells.join(' ').toStdString();
}

// On a German desktop a cell becomes a number only where its text is exactly
// a number as the table shows it; labels stay text byte for byte, whatever
// they hold.
TEST(LaneBandExport, WorkbookTakesOnlyTheTablesNumbersAndKeepsLabelsAsText)
{
    TemporaryHome home;
    FKSettings().initDefaults();
    ScriptedDialogs dialogs;
    OpenRecorder desktop;
    const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    const CLibraryNumericLocale comma("de_DE.UTF-8");
    ASSERT_TRUE(comma.isSet()) << "scripts/setup makes the locale";
    auto document = LumistoTest::documentOnGel(LumistoTest::tableGel());
    addLanesWithBands(*document, {3});
    const auto& bands = document->laneAndBandManager()->laneFrame(0)->lanes()[0]->bands();
    // The labels look like numbers in different ways: in German notation "1.000" is a thousand and
    // "2,5" is two and a half, while "0.005" is a number only in the English one.
    bands[0]->setLabel(L"0.005");
    bands[1]->setLabel(L"1.000");
    bands[2]->setLabel(L"2,5");
    showNumberAndLabelOnly();
    LaneBandExport("Gel", false, document->laneAndBandManager()).exportToExcel();
    ASSERT_EQ(desktop.opened.size(), 1) << dialogs.messages().size();
    const QStringList cells = LumistoTest::readWorkbookWithPython(desktop.opened[0]);
    // As plain cells "1.000" and "2,5" are taken for numbers, as the cases further down show. The
    // lane table must therefore carry the knowledge that these are labels, because their text
    // cannot tell.
    for (const char* label : {"=s:0.005", "=s:1.000", "=s:2,5"})
        EXPECT_EQ(cells.filter(QString::fromLatin1(label)).size(), 1) << label << ": " << cells.join(' ').toStdString();
    // The band numbers are numbers.
    EXPECT_EQ(cells.filter(QRegularExpression("=n:[123]$")).size(), 3) << cells.join(' ').toStdString();

    // Cells that come as the table shows its numbers, and cells that do not.
    const struct
    {
        // The text put into the line, and below it what the reader must report after the address.
        // In German notation a point may only separate full groups of three digits, so "1.234,5"
        // is 1234.5, while "1.2345" and "12.34,5" stay text. A leading blank or an exponent also
        // keeps a cell text.
        const char* cell;
        const char* written;
    } cases[] = {
        {"2,5", "n:2.5"},
        {"1.234,5", "n:1234.5"},
        // A band volume of a thousand as the table shows it.
        {"1.000", "n:1000"},
        {"-2,500000", "n:-2.5"},
        {"0,005", "n:0.005"},
        // Numbers only by a lenient reading, or in another notation.
        {"0.005", "s:0.005"},
        {"2.5", "s:2.5"},
        {"1.2345", "s:1.2345"},
        {"12.34,5", "s:12.34,5"},
        {" 2,5", "s: 2,5"},
        {"1e3", "s:1e3"},
        {"N/A", "s:N/A"},
    };
    QStringList line;
    for (const auto& c : cases)
        line << ExportTable::quoteValue(QString::fromLatin1(c.cell));
    QTemporaryDir dir;
    const QString path = dir.filePath("cells.xlsx");
    // The cells are joined with commas although some contain one, which works because each of them
    // is quoted.
    ASSERT_EQ(SpreadsheetWriter::writeWorkbook(QStringList(line.join(',')), path), 0);
    const QStringList written = LumistoTest::readWorkbookWithPython(path);
    // The loop below pairs written cells with cases by index, so the counts have to agree first.
    ASSERT_EQ(written.size(), int(std::size(cases))) << written.join(' ').toStdString();
    // Drops the address before the first equals sign: "A1=n:2.5" leaves "n:2.5".
    for (int i = 0; i < written.size(); ++i)
        EXPECT_EQ(written[i].section('=', 1), QString::fromLatin1(cases[i].written)) << cases[i].cell;
}

TEST(ExportTable, AnUnfinishedFileNeverReplacesTheOldOne)
{
    TemporaryHome home;
    FKSettings().initDefaults();
    QTemporaryDir dir;
    const QString path = dir.filePath("old.csv");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents\r\n");
    }
    // Fails while the rows are being made, after the target was chosen but before there is
    // anything to write.
    const ExportTable::RowSource failing = [](const QString&, bool&) -> QStringList {
        throw OstrelNative::Exception(L"no standard");
    };
    // The exception must reach the caller. The old file keeps its bytes, and the folder listing
    // afterwards shows no second file left beside it.
    EXPECT_THROW(ExportTable().exportToFile(failing, path), OstrelNative::Exception);
    EXPECT_EQ(fileBytes(path), QByteArray("old contents\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList("old.csv"));

    // A folder that cannot hold the file.
    const QString blocked = dir.filePath("old.csv/new.csv");
    // Here a file stands where a folder is needed. Such a failure is reported by the return value
    // and not by an exception.
    EXPECT_FALSE(ExportTable().exportToFile([](const QString&, bool&) { return QStringList("\"1\""); }, blocked));
}

TEST(TableExports, FailuresAreToldWithThePathOrTheCode)
{
    TemporaryHome home;
    FKSettings().initDefaults();
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    auto document = LumistoTest::documentOnGel(LumistoTest::tableGel());
    addLanesWithBands(*document, {1});
    document->volumeController()->addVolume(LumistoTest::squareVolume(10, 10, 20), VolumeUndo::AddRectangle);
    // Makes an empty file whose name is then used as a folder, so the system refuses the path
    // below it with ENOTDIR.
    QFile(dir.filePath("file")).open(QIODevice::WriteOnly);
    const QString blocked = dir.filePath("file/table.csv");

    LaneBandExport lanes("Gel", true, document->laneAndBandManager());
    lanes.selectFileName(blocked);
    lanes.exportToCsv();
    VolumeExport volumes("Gel", document->volumeManager());
    volumes.selectFileName(blocked);
    EXPECT_FALSE(volumes.exportToCsv());
    // One message from each of the two exports: a failure is told once, not by several layers in
    // turn.
    ASSERT_EQ(dialogs.messages().size(), 2);
    for (const auto& message : dialogs.messages()) {
        EXPECT_EQ(message.title, "Error");
        EXPECT_EQ(message.text, QString("Unable to export to '%1'.\n%2").arg(blocked, causeText(ENOTDIR)));
    }

    // No folder for the workbook: the temporary folder is a file, or missing
    // (never the working folder instead).
    const QByteArray tmp = qgetenv("TMPDIR");
    for (const QString& temporary : {dir.filePath("file"), dir.filePath("missing")}) {
        dialogs.clear();
        // Qt takes the temporary folder from TMPDIR at the time it is asked. The variable is put
        // back before the checks, since a failing ASSERT leaves the test at once and would carry
        // the false folder into later tests.
        qputenv("TMPDIR", temporary.toUtf8());
        LaneBandExport("Gel", true, document->laneAndBandManager()).exportToExcel();
        const int code = VolumeExport("Gel", document->volumeManager()).exportToExcel();
        if (tmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmp);
        EXPECT_NE(code, 0);
        // The failure must come from making the workbook. The code for a desktop that did not open
        // it would mean a workbook had been written somewhere after all.
        EXPECT_NE(code, SpreadsheetWriter::kOpenFailed);
        ASSERT_EQ(dialogs.messages().size(), 2);
        // The code comes from the volume export, but the first message is the lane table's: both
        // must meet the same failure and word it alike.
        EXPECT_EQ(dialogs.messages()[0].text, QString("Unable to open spreadsheet.\nCode: [%1]").arg(code));
        EXPECT_EQ(dialogs.messages()[1].text, dialogs.messages()[0].text);
    }
}


TEST(ExportTable, AWorkbookTheDesktopCannotOpenIsOfferedForSavingAndNeverLostSilently)
{
    // The off-screen desktop opens no file, as a desktop without a spreadsheet program.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    TemporaryHome home;
    FKSettings().initDefaults();
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    FKSettings().setDiskLastSaveDir(dir.path());
    const ExportTable::RowSource rows = [](const QString& d, bool&) {
        return QStringList{"\"Gel\"" + d + d, ExportTable::quoteValue(-2.5) + d + ExportTable::quoteValue(4)};
    };

    // Declined: the user was asked, nothing is saved, and no error box follows.
    dialogs.answer(QMessageBox::Cancel);
    // The caller still gets the code for a workbook that was not opened, although the user has
    // already been asked and needs no further message.
    EXPECT_EQ(ExportTable().exportToExcel(rows, false, QStringLiteral("Gel")), SpreadsheetWriter::kOpenFailed);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].kind, DialogHandler::MessageKind::Question);
    EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("no program"))) << dialogs.lastText().toStdString();
    EXPECT_EQ(dialogs.fileDialogCount(), 0);

    // Saved: the save dialog starts in the last export folder with the
    // document's name; a place that cannot take the file is told and asked again.
    dialogs.clear();
    // The folder in this path does not exist, so saving there fails with ENOENT and the dialog has
    // to come up again.
    const QString blocked = dir.filePath(QStringLiteral("missing/Gel.xlsx"));
    const QString saved = dir.filePath(QStringLiteral("Gel.xlsx"));
    // One answer and two paths are laid out in advance: Save for the question, the blocked path
    // for the first save dialog and the good one for the second.
    dialogs.answer(QMessageBox::Save);
    dialogs.choose(blocked);
    dialogs.choose(saved);
    EXPECT_EQ(ExportTable().exportToExcel(rows, false, QStringLiteral("Gel")), 0);
    EXPECT_EQ(dialogs.fileProposals().first(), QDir(dir.path()).absoluteFilePath(QStringLiteral("Gel.xlsx")));
    // Asked again in the nearest folder that is there: the toolkit would
    // otherwise go to the folder it last visited, wherever that lies.
    EXPECT_EQ(dialogs.fileProposals().last(), QDir(dir.path()).absoluteFilePath(QStringLiteral("Gel.xlsx")));
    // In order: the question, the failed save with its path and cause, and the notice of success.
    // Saving counts as success, so the export returned 0.
    ASSERT_EQ(dialogs.messages().size(), 3);
    EXPECT_EQ(dialogs.messages()[1].text, QStringLiteral("Unable to save '%1'.\n%2").arg(blocked, causeText(ENOENT)));
    EXPECT_EQ(dialogs.messages()[2].kind, DialogHandler::MessageKind::Information);
    EXPECT_EQ(dialogs.messages()[2].text, QStringLiteral("The spreadsheet was saved to '%1'.").arg(saved));
    EXPECT_EQ(LumistoTest::readWorkbookWithPython(saved), QStringList({"A1=s:Gel", "A2=n:-2.5", "B2=n:4"}));
    EXPECT_EQ(FKSettings().diskLastSaveDir(), QDir(dir.path()).absolutePath());
    // Hidden files are listed too, so a partial file left by the failed or the finished save would
    // show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList(QStringLiteral("Gel.xlsx")));
}

TEST(SpreadsheetWriter, TheSaveOfferComesExactlyWhenTheOpenerDidNotTakeTheWorkbook)
{
    TemporaryHome home;
    FKSettings().initDefaults();
    QTemporaryDir dir;
    FKSettings().setDiskLastSaveDir(dir.path());
    // A temporary folder with a blank in its name: the path reaches the opener
    // as one argument, never through a shell.
    const QString temporary = dir.filePath(QStringLiteral("temp folder"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    const QByteArray tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary));
    const QString record = dir.filePath(QStringLiteral("opened"));
    const QString go = dir.filePath(QStringLiteral("go"));
    // Writes a small shell script that stands in for the desktop's opener. It appends the number
    // of its arguments and the first one to the record, then runs the given body, whose exit
    // status or signal is what the program sees.
    auto opener = [&](const QString& name, const QString& body) {
        const QString path = dir.filePath(name);
        QFile script(path);
        script.open(QIODevice::WriteOnly);
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" >> '%1'\n%2\n").arg(record, body).toUtf8());
        // Closing writes the script out in full. It must happen before the script is run, as a
        // file still open for writing may be refused for execution.
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    };
    struct Case
    {
        // The opener to run, and below it whether the user must be offered to save the workbook.
        QString program;
        bool offered;
        // Ends only when the test says so, past the wait.
        bool late = false;
    };
    // An opener body that stays past the wait until the test says go.
    const QString untilGo =
        QStringLiteral("i=0; while [ ! -e '%1' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done; ").arg(go);
    // An exit status of 0 means taken; 3, 4, a program that is not there and an end by a signal
    // all lead to the offer. The late scripts poll for the go file at most 600 times at 0.05
    // seconds, so they end by themselves after about 30 seconds even if the test never releases
    // them.
    const QList<Case> cases = {
        {opener("takes", "exit 0"), false},
        {opener("refuses", "exit 3"), true},
        {opener("fails", "exit 4"), true},
        {dir.filePath(QStringLiteral("missing")), true},
        {opener("gives-up-later", untilGo + "exit 3"), true, true},
        {opener("killed-by-a-signal-after-the-wait", untilGo + "kill -KILL $$"), true, true},
        {opener("crashes-after-the-wait", untilGo + "kill -SEGV $$"), true, true},
    };
    const QStringList lines{"\"Gel\",\"\"", ExportTable::quoteValue(-2.5) + "," + ExportTable::quoteValue(4)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        // The scripts append to the record, so lines of an earlier case would spoil the count
        // below. A go file left over would let a late opener end at once, before the wait is past.
        QFile::remove(record);
        QFile::remove(go);
        ScriptedDialogs dialogs;
        const QString saved = dir.filePath(QFileInfo(c.program).fileName() + QStringLiteral(".xlsx"));
        // The answers are laid out for the accepted case as well. There the checks on messages,
        // dialogs and the saved file prove that they were not used.
        dialogs.answer(QMessageBox::Save);
        dialogs.choose(saved);
        // The second value is the wait. The short one runs out while a late script is still
        // polling; the long one leaves a quick script time to end even on a slow machine.
        DesktopOpener::setOpener(c.program, c.late ? 100 : 20000);
        const int code = SpreadsheetWriter().writeRows(lines, QStringLiteral("Gel"));
        // The result is 0 in every case: the workbook was taken, was saved after the offer, or
        // counts as taken while the opener still runs.
        EXPECT_EQ(code, 0);
        if (c.late) {
            EXPECT_TRUE(dialogs.messages().isEmpty()) << "still running: taken for now";
            QFile(go).open(QIODevice::WriteOnly);
            QElapsedTimer waited;
            waited.start();
            // The late end is noticed through the event loop, so events have to be processed here
            // for the offer to appear. The limit keeps a missing offer from hanging the test.
            while (dialogs.messages().isEmpty() && waited.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        // By now a late opener has ended, so early and late failures are checked alike: one
        // question, then one notice of the saved file.
        if (c.offered) {
            ASSERT_EQ(dialogs.messages().size(), 2);
            EXPECT_EQ(dialogs.messages()[0].kind, DialogHandler::MessageKind::Question);
            // A program that started and then ended is no missing program.
            const QString offer = dialogs.messages()[0].text;
            // The two wordings exclude each other: an opener that failed within the wait is told
            // as a missing program, one that ended later is not.
            EXPECT_EQ(offer.contains(QStringLiteral("no program")), !c.late) << offer.toStdString();
            if (c.late)
                EXPECT_TRUE(offer.contains(QStringLiteral("ended without showing it"))) << offer.toStdString();
            EXPECT_EQ(dialogs.messages()[1].text, QStringLiteral("The spreadsheet was saved to '%1'.").arg(saved));
            EXPECT_EQ(LumistoTest::readWorkbookWithPython(saved), QStringList({"A1=s:Gel", "A2=n:-2.5", "B2=n:4"}));
        } else {
            EXPECT_TRUE(dialogs.messages().isEmpty());
            EXPECT_EQ(dialogs.fileDialogCount(), 0);
            EXPECT_FALSE(QFileInfo::exists(saved));
        }
        // The opener was given the workbook's path alone, the workbook whole.
        if (QFileInfo(c.program).exists()) {
            // The missing program is left out, as it can write no record. For the others the first
            // line is the argument count and the second the path.
            const QStringList got = QString::fromUtf8(fileBytes(record)).split('\n', Qt::SkipEmptyParts);
            ASSERT_EQ(got.size(), 2);
            EXPECT_EQ(got[0], "1");
            EXPECT_TRUE(got[1].startsWith(QDir(temporary).absolutePath() + "/lumisto-")) << got[1].toStdString();
            // The workbook is read after the opener has ended and after any save, so the temporary
            // file has to outlive both.
            EXPECT_EQ(LumistoTest::readWorkbookWithPython(got[1]), QStringList({"A1=s:Gel", "A2=n:-2.5", "B2=n:4"}));
        }
    }
    // The opener and TMPDIR hold for the whole process, so both are put back for the tests that
    // follow.
    DesktopOpener::setOpener(QString());
    if (tmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmp);
}
