/*
 * Checks that a focus calibration survives the trip from struct to XML text to file and back, and
 * that hood and camera serial numbers give folder paths only when they are plain names. Tests
 * build a calibration or hand-made XML, send it through the writer or reader, and compare text,
 * fields and calibrated flags. A temporary home is set up before a path is asked for, because the
 * paths resolve below it. The reader's return value tells whether the XML could be read, while the
 * flags tell whether the content is usable.
 */
#include "calibration/CalibrationFolders.h"
#include "calibration/FocusCalibrationFile.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <functional>
#include <sys/resource.h>

namespace {

// Gives an empty array both for an empty file and for one that cannot be opened, so callers first
// assert that the write succeeded.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A full calibration with distinct values, so that swapped fields show up. It sets no calibrated
// flag; the flags checked after reading are the reader's own verdict.
FocusCalibration calibrated()
{
    FocusCalibration c;
    c.focusCalibrationDate = QDateTime(QDate(2021, 3, 9), QTime(14, 5, 7));
    c.extraFocusDate = QDateTime(QDate(2022, 11, 30), QTime(8, 0, 59));
    c.focusMin = 12;
    c.focusMax = 2010;
    c.irisMin = 30;
    c.irisMax = 1990;
    c.zoomMin = 44;
    c.zoomMax = 2001;
    for (int k = 0; k < kFocusCalibrationSteps; ++k) {
        // Zoom falls from zoomMax to zoomMin: with k = 0 it is 2001, with k = 10 it is 2001 - 1957
        // = 44.
        c.zoomTable.push_back(2001 - 195.7 * k);
        // Thirds have no finite decimal form (k = 1 gives 800.333...), so an exact comparison
        // after reading fails if the file drops digits.
        c.focusTable.push_back(800 + k / 3.0);
        c.sizeTable.push_back(6.123456789012345 + 1.9 * k);
        c.blueFocusTable.push_back(810.25 + k * 1.1);
        c.blueSizeTable.push_back(6.5 + 1.7 * k);
    }
    c.extraFocusType = 3;
    c.extraFocus = 733.3333333333334;
    c.extraSize = 5.062;
    return c;
}

// One focus setting with zoom 1, focus 2 and size 3 in a file that is whole
// otherwise; the test's text replaces the marked parts.
QByteArray focusFile(const QByteArray& limits, const QByteArray& settings, const QByteArray& extra)
{
    // The creation date is fixed here and a later test expects it back as 9 March 2021, 14:05:07.
    // Passing empty limits leaves out the whole Lens_Limits section.
    return "<!DOCTYPE XML>\n<root>\n <Creation_Date>Tue Mar 9 14:05:07 2021</Creation_Date>\n" + limits +
           " <Focus_Settings>\n" + settings + " </Focus_Settings>\n" + extra + "</root>\n";
}

// The zoom range 100 to 1900 matches what steps(11) spans. The tests derive broken limits by
// replacing text in a copy, so the tags and values here must keep their exact spelling.
const QByteArray kGoodLimits =
    " <Lens_Limits><Focus_Min>10</Focus_Min><Focus_Max>2000</Focus_Max><Iris_Min>0</Iris_Min>"
    "<Iris_Max>2047</Iris_Max><Zoom_Min>100</Zoom_Min><Zoom_Max>1900</Zoom_Max></Lens_Limits>\n";

// Builds count settings with zoom falling by 180: eleven run from 1900 to 1900 - 1800 = 100, the
// limits of kGoodLimits. A skip of "Focus" or "Blue_Size" drops that element from the fifth
// setting alone, so the tables end up with unequal lengths while the XML stays well formed.
QByteArray steps(int count, bool blue = false, const char* skip = nullptr)
{
    QByteArray text;
    for (int k = 0; k < count; ++k) {
        text += "  <Focus_Setting><Zoom>" + QByteArray::number(1900 - 180 * k) + "</Zoom>";
        if (!(skip && k == 4 && QByteArray(skip) == "Focus"))
            text += "<Focus>" + QByteArray::number(700 + k) + "</Focus>";
        if (blue)
            text += "<Blue_Focus>" + QByteArray::number(720 + k) + "</Blue_Focus>";
        text += "<Size>" + QByteArray::number(5 + 2 * k) + "</Size>";
        if (blue && !(skip && k == 4 && QByteArray(skip) == "Blue_Size"))
            text += "<Blue_Size>" + QByteArray::number(6 + 2 * k) + "</Blue_Size>";
        text += "</Focus_Setting>\n";
    }
    return text;
}

} // namespace

// Compares the whole text, which fixes element order, indentation, date form and the sixteen
// decimals. One row is enough, as the writer does not insist on a full table.
TEST(FocusCalibrationFile, WritesTheElementsInOrderWithTheirNumberFormats)
{
    FocusCalibration c;
    c.focusCalibrationDate = QDateTime(QDate(2021, 3, 9), QTime(14, 5, 7));
    c.extraFocusDate = QDateTime(QDate(2022, 11, 30), QTime(8, 0, 59));
    c.focusMin = 1;
    c.focusMax = 2;
    c.irisMin = 3;
    c.irisMax = 4;
    c.zoomMin = 5;
    c.zoomMax = 6;
    c.zoomTable = {1900.5};
    c.focusTable = {700.25};
    c.sizeTable = {0.1};
    c.blueFocusCalibrated = false;
    c.extraFocusType = 0;
    // Without an extra focus calibration the section is still written with its date and type, but
    // has no Focus or Size.
    c.extraFocusCalibrated = false;
    EXPECT_EQ(focusFileText(c).toStdString(),
              "<!DOCTYPE XML>\n"
              "<root>\n"
              " <Creation_Date>Tue Mar 9 14:05:07 2021</Creation_Date>\n"
              " <Lens_Limits>\n"
              "  <Focus_Min>1</Focus_Min>\n"
              "  <Focus_Max>2</Focus_Max>\n"
              "  <Iris_Min>3</Iris_Min>\n"
              "  <Iris_Max>4</Iris_Max>\n"
              "  <Zoom_Min>5</Zoom_Min>\n"
              "  <Zoom_Max>6</Zoom_Max>\n"
              " </Lens_Limits>\n"
              " <Focus_Settings>\n"
              "  <Focus_Setting>\n"
              "   <Zoom>1900.5000000000000000</Zoom>\n"
              "   <Focus>700.2500000000000000</Focus>\n"
              "   <Size>0.1000000000000000</Size>\n"
              "  </Focus_Setting>\n"
              " </Focus_Settings>\n"
              " <Extra_Focus_Settings>\n"
              "  <Creation_Date>Wed Nov 30 08:00:59 2022</Creation_Date>\n"
              "  <Type>0</Type>\n"
              " </Extra_Focus_Settings>\n"
              "</root>\n");

    // The same calibration with both optional parts switched on: each blue value must follow its
    // white counterpart inside the setting, and the extra values must follow the type.
    c.blueFocusCalibrated = true;
    c.blueFocusTable = {710.0};
    c.blueSizeTable = {0.2};
    c.extraFocusType = 2;
    c.extraFocusCalibrated = true;
    c.extraFocus = 650.0;
    c.extraSize = 4.5;
    const std::string text = focusFileText(c).toStdString();
    EXPECT_NE(text.find("   <Focus>700.2500000000000000</Focus>\n"
                        "   <Blue_Focus>710.0000000000000000</Blue_Focus>\n"
                        "   <Size>0.1000000000000000</Size>\n"
                        "   <Blue_Size>0.2000000000000000</Blue_Size>\n"),
              std::string::npos);
    EXPECT_NE(text.find("  <Type>2</Type>\n"
                        "  <Focus>650.0000000000000000</Focus>\n"
                        "  <Size>4.5000000000000000</Size>\n"),
              std::string::npos);
}

TEST(FocusCalibrationFile, ReadsBackWhatItWroteExactly)
{
    TemporaryHome home;
    const QString path = focusFilePath("HOOD-0042", "CAM_7");
    ASSERT_EQ(path, home.path("data/Ombrion/HOOD-0042/Focus/CAM_7.xml"));
    const FocusCalibration written = calibrated();
    ASSERT_TRUE(writeFocusFile(path, written));
    // Masking with these four bits and expecting nothing left means that others may not write the
    // file and that nobody may execute it. Group write is deliberately outside the mask.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::WriteOther | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                  QFileDevice::ExeOther),
              QFileDevice::Permissions());
    EXPECT_FALSE(QFileInfo(home.path("data/Ombrion/HOOD-0042/Focus")).permissions() & QFileDevice::WriteOther);

    FocusCalibration read;
    ASSERT_TRUE(readFocusFile(path, read));
    // The dates can match exactly because they hold whole seconds, the finest unit in the file's
    // date text.
    EXPECT_EQ(read.focusCalibrationDate, written.focusCalibrationDate);
    EXPECT_EQ(read.extraFocusDate, written.extraFocusDate);
    EXPECT_EQ((std::vector<int>{read.focusMin, read.focusMax, read.irisMin, read.irisMax, read.zoomMin, read.zoomMax}),
              (std::vector<int>{12, 2010, 30, 1990, 44, 2001}));
    // Doubles are compared for equality, without a tolerance. Sixteen decimals give values of 1
    // and above at least 17 significant digits, enough to restore the same double.
    EXPECT_EQ(read.zoomTable, written.zoomTable);
    EXPECT_EQ(read.focusTable, written.focusTable);
    EXPECT_EQ(read.sizeTable, written.sizeTable);
    EXPECT_EQ(read.blueFocusTable, written.blueFocusTable);
    EXPECT_EQ(read.blueSizeTable, written.blueSizeTable);
    EXPECT_EQ(read.extraFocusType, 3);
    EXPECT_EQ(read.extraFocus, written.extraFocus);
    EXPECT_EQ(read.extraSize, written.extraSize);
    EXPECT_TRUE(read.lensCalibrated);
    EXPECT_TRUE(read.blueFocusCalibrated);
    EXPECT_TRUE(read.extraFocusCalibrated);

    // Without the blue calibration the blue values are left out and read back
    // as empty tables.
    FocusCalibration noBlue = calibrated();
    noBlue.blueFocusCalibrated = false;
    ASSERT_TRUE(writeFocusFile(path, noBlue));
    // The prefix catches Blue_Focus and Blue_Size alike. The file had blue values from the first
    // write, so this also shows that the old content was replaced.
    EXPECT_FALSE(contents(path).contains("Blue_"));
    FocusCalibration again;
    ASSERT_TRUE(readFocusFile(path, again));
    EXPECT_TRUE(again.blueFocusTable.empty());
    EXPECT_FALSE(again.blueFocusCalibrated);
    EXPECT_TRUE(again.lensCalibrated);
}

TEST(FocusCalibrationFile, MalformedFilesLeaveTheLensUncalibrated)
{
    TemporaryHome home;
    const QString path = focusFilePath("HOOD-0042", "CAM_7");
    // A type with no Focus or Size beside it, used again below to see what the reader does with
    // the absent values.
    const QByteArray extra3 = " <Extra_Focus_Settings><Type>3</Type></Extra_Focus_Settings>\n";
    // The expected outcome of a read: parsed is the return value, lens and blue are the flags,
    // compared only when parsed is true.
    struct Case
    {
        const char* name;
        QByteArray text;
        bool parsed;
        bool lens;
        bool blue;
    };
    // Well-formed XML with unusable content still reads as true, with the lens flag off. Blue is
    // judged separately: a missing blue size costs the blue flag and leaves the lens calibrated.
    // In the reversed iris case the tag is part of the search text, so the second replacement
    // cannot hit the 2047 just put into Iris_Min.
    const std::vector<Case> cases = {
        {"whole", focusFile(kGoodLimits, steps(11), ""), true, true, false},
        {"whole with blue", focusFile(kGoodLimits, steps(11, true), ""), true, true, true},
        {"not XML", "<root><Lens_Limits>", false, false, false},
        {"empty file", "", false, false, false},
        {"empty tables", focusFile(kGoodLimits, "", ""), true, false, false},
        {"ten steps", focusFile(kGoodLimits, steps(10), ""), true, false, false},
        {"twelve steps", focusFile(kGoodLimits, steps(12), ""), true, false, false},
        {"a focus missing", focusFile(kGoodLimits, steps(11, false, "Focus"), ""), true, false, false},
        {"a blue size missing", focusFile(kGoodLimits, steps(11, true, "Blue_Size"), ""), true, true, false},
        {"no limits", focusFile("", steps(11), ""), true, false, false},
        {"narrow zoom", focusFile(QByteArray(kGoodLimits).replace("<Zoom_Max>1900", "<Zoom_Max>200"), steps(11), ""),
         true, false, false},
        {"limit past the last step",
         focusFile(QByteArray(kGoodLimits).replace("<Focus_Max>2000", "<Focus_Max>2048"), steps(11), ""), true, false,
         false},
        {"reversed iris", focusFile(QByteArray(kGoodLimits).replace("<Iris_Min>0", "<Iris_Min>2047")
                                        .replace("<Iris_Max>2047", "<Iris_Max>0"),
                                    steps(11), extra3),
         true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome::writeFile(path, c.text);
        // A fresh object per case, so no flag carries over from the case before.
        FocusCalibration read;
        EXPECT_EQ(readFocusFile(path, read), c.parsed);
        if (!c.parsed)
            continue;
        EXPECT_EQ(read.lensCalibrated, c.lens);
        EXPECT_EQ(read.blueFocusCalibrated, c.blue);
    }

    FocusCalibration missing;
    EXPECT_FALSE(readFocusFile(home.path("data/none.xml"), missing));
    // An empty path is what focusFilePath returns for a refused serial number, so the reader has
    // to fail on it as well.
    EXPECT_FALSE(readFocusFile(QString(), missing));

    // Extra focus: a type without values keeps the values there were; no
    // section leaves type 0 and the date as it was.
    TemporaryHome::writeFile(path, focusFile(kGoodLimits, steps(11), extra3));
    FocusCalibration typed;
    // Set beforehand to values the file does not hold, so that finding them afterwards proves the
    // reader left them alone.
    typed.extraFocus = 9.5;
    typed.extraSize = 1.5;
    ASSERT_TRUE(readFocusFile(path, typed));
    EXPECT_TRUE(typed.extraFocusCalibrated);
    EXPECT_EQ(typed.extraFocusType, 3);
    EXPECT_EQ(typed.extraFocus, 9.5);
    EXPECT_EQ(typed.extraSize, 1.5);

    TemporaryHome::writeFile(path, focusFile(kGoodLimits, steps(11), ""));
    FocusCalibration untyped;
    // Differs from the file's own creation date, so the check below would notice if that date were
    // copied into the extra focus date.
    const QDateTime made = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5));
    untyped.extraFocusDate = made;
    ASSERT_TRUE(readFocusFile(path, untyped));
    EXPECT_EQ(untyped.extraFocusType, 0);
    EXPECT_FALSE(untyped.extraFocusCalibrated);
    EXPECT_EQ(untyped.extraFocusDate, made);
    EXPECT_EQ(untyped.focusCalibrationDate, QDateTime(QDate(2021, 3, 9), QTime(14, 5, 7)));
}

// Writes a short file, makes a longer replacement fail, then expects the old bytes and no
// additional file beside them.
TEST(FocusCalibrationFile, AFailedWriteKeepsTheOldFile)
{
    TemporaryHome home;
    const QString path = focusFilePath("HOOD-0042", "CAM_7");
    FocusCalibration small;
    small.zoomTable = {1.0};
    ASSERT_TRUE(writeFocusFile(path, small));
    const QByteArray before = contents(path);

    // A file size limit makes the longer replacement fail part way, as a full
    // disk would, for every user the superuser included.
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    // Room for the old file plus 64 bytes: enough for the write to begin, too little for the
    // eleven-step calibration. Only the soft limit is lowered, so it can be raised again without
    // privileges.
    limited.rlim_cur = rlim_t(before.size() + 64);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The result is stored rather than checked here, because the limit holds for the whole process
    // and must be lifted before the test reads or reports anything.
    const bool written = writeFocusFile(path, calibrated());
    ::setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_FALSE(written) << before.size() << " " << focusFileText(calibrated()).size();
    EXPECT_EQ(contents(path), before);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"CAM_7.xml"});
}

TEST(CalibrationFolders, SerialNumbersBecomeNamesOnlyWhenPlain)
{
    TemporaryHome home;
    // The NUL is appended as a QChar because a C string literal would end at it. The last entry
    // has 65 characters, one more than the longest name accepted below.
    const std::vector<QString> refused = {
        "",         ".",       "..",        "a/b",          "../x",   "/abs",     "with space", " lead",
        "tab\tin",  "nl\n",    QString("nul") + QChar(0), "bell\a", "semi;colon", "a\\b",  "star*",  "ümlaut",
        QString(65, QLatin1Char('x')),
    };
    for (const QString& serial : refused) {
        SCOPED_TRACE(serial.toStdString());
        EXPECT_FALSE(isValidSerialName(serial));
        EXPECT_TRUE(hoodFlatFolder(serial, "CAM_7").isEmpty());
        // Each refused name is tried in the hood's place and in the camera's, since both become
        // folder or file names.
        EXPECT_TRUE(hoodFlatFolder("HOOD-0042", serial).isEmpty());
        EXPECT_TRUE(hoodFocusFolder(serial).isEmpty());
        EXPECT_TRUE(focusFilePath("HOOD-0042", serial).isEmpty());
    }
    // Nothing was made for a refused name.
    EXPECT_FALSE(QFileInfo::exists(home.path("data/Ombrion")));

    // "...x" shows that leading dots are allowed although "." and ".." are refused, and the 64 z's
    // mark the accepted length.
    for (const QString& serial : {QString("HOOD-0042"), QString("A.b_c-9"), QString("...x"), QString(64, 'z')})
        EXPECT_TRUE(isValidSerialName(serial)) << serial.toStdString();
    EXPECT_EQ(hoodFlatFolder("HOOD-0042", "CAM_7"), home.path("data/Ombrion/HOOD-0042/Flat/CAM_7"));
    for (const char* level : {"data/Ombrion", "data/Ombrion/HOOD-0042", "data/Ombrion/HOOD-0042/Flat",
                              "data/Ombrion/HOOD-0042/Flat/CAM_7"})
        EXPECT_FALSE(QFileInfo(home.path(level)).permissions() & QFileDevice::WriteOther) << level;

    // A level that is a link out of the data root is not followed.
    QDir().mkpath(home.path("outside"));
    // The link can be made because the accepted call above already created data/Ombrion. LINKED is
    // itself a plain name, so the empty result comes from the link and not from the name check.
    ASSERT_TRUE(QFile::link(home.path("outside"), home.path("data/Ombrion/LINKED")));
    EXPECT_TRUE(hoodFocusFolder("LINKED").isEmpty());
    // Refusing is not enough: no Focus folder may have been created through the link either.
    EXPECT_FALSE(QFileInfo::exists(home.path("outside/Focus")));
}
