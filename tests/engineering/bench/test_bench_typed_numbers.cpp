// The parameters of the lane-and-band bench and of its trace plot, typed as a
// user types them: each is read as meant or shows again what it kept, and the
// bench runs with what the field shows.
#include "../EngineeringFixture.h"
#include "../TypedFields.h"

#include "bench/LaneAndBandProto.h"
#include "bench/PlotTraceDialog.h"
#include "tools/KeptNumberValidator.h"

#include "widgets/TypedNumber.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace typedfields;

template <size_t N>
void expectTyped(QWidget& dialog, const char* name, const TypedCase (&cases)[N], bool whole)
{
    auto* field = dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
    ASSERT_NE(field, nullptr) << name;
    const QString initial = field->text();
    bool ok = false;
    const double kept = whole ? typedInteger(initial, &ok) : typedNumber(initial, &ok);
    ASSERT_TRUE(ok) << name;
    for (const TypedCase& c : cases) {
        double expected = 0.0;
        if (!desktopColumn(c, &expected))
            GTEST_SKIP() << "no column for " << QLocale().name().toStdString();
        SCOPED_TRACE(std::string(name) + " " + c.typed);
        field->setText(initial);
        typeAndLeave(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(field->text(), expected == kKept ? initial : QString::fromLatin1(c.typed));
        EXPECT_DOUBLE_EQ(KeptNumberValidator::numberOf(field), expected == kKept ? kept : expected);
    }
}

TEST(BenchParameters, TypedNumbersAreTakenAsMeantOrShownAsKept)
{
    ShownMainWindow shown;
    const char* decimals[] = {"gelWidthLineEdit", "dyeFrontHeightLineEdit", "hwRatioLineEdit", "sigma1LineEdit",
                              "sensLineEdit_2", "noiseLineEdit_2", "laneShoulderLineEdit", "maxProjectDistLineEdit"};
    const char* wholes[] = {"diskSizeLineEdit", "meanLineEdit", "objectSizeLineEdit", "laneSizeScaleLineEdit",
                            "laneMinJoinLineEdit", "laneMaxSrchHLineEdit"};
    auto* bench = new LaneAndBandProto(nullptr, nullptr);
    const std::unique_ptr<LaneAndBandProto> owner(bench);
    bench->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(bench));
    for (const char* name : decimals)
        expectTyped(*bench, name, kDecimals, false);
    for (const char* name : wholes)
        expectTyped(*bench, name, kWholes, true);

    auto* trace = new PlotTraceDialog(nullptr);
    const std::unique_ptr<PlotTraceDialog> traceOwner(trace);
    trace->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(trace));
    for (const char* name : {"sensLineEdit", "noiseLineEdit", "shoulderLineEdit"})
        expectTyped(*trace, name, kDecimals, false);
    for (const char* name : {"tangentLineEdit", "windowLineEdit", "diskSizeLineEdit"})
        expectTyped(*trace, name, kWholes, true);

    // The band finder keeps its size scale in a byte: a scale past it is not
    // taken (256 would run as 0), and the field shows again what it kept.
    auto* sizeScale = trace->findChild<QLineEdit*>(QStringLiteral("sizeScaleLineEdit"));
    ASSERT_NE(sizeScale, nullptr);
    const QString initial = sizeScale->text();
    const struct
    {
        const char* typed;
        double taken; // kKept: the field shows what it kept
    } scales[] = {{"255", 255.0}, {"256", kKept}, {"70000", kKept}, {"-1", kKept}, {"40", 40.0}};
    for (const auto& c : scales) {
        SCOPED_TRACE(c.typed);
        sizeScale->setText(initial);
        typeAndLeave(sizeScale, QString::fromLatin1(c.typed));
        EXPECT_EQ(sizeScale->text(), c.taken == kKept ? initial : QString::fromLatin1(c.typed));
        EXPECT_EQ(KeptNumberValidator::numberOf(sizeScale), c.taken == kKept ? initial.toDouble() : c.taken);
    }

    // Parameters the finders keep in single precision or as 32-bit counts:
    // the largest they hold is taken, a number beyond it is not (it has no
    // float or count to become).
    const struct
    {
        QWidget* dialog;
        const char* name;
        const char* typed;
        bool taken;
    } limits[] = {
        {trace, "sensLineEdit", "3.4e38", true},
        {trace, "noiseLineEdit", "1e39", false},
        {trace, "shoulderLineEdit", "-1e300", false},
        {bench, "laneSensLineEdit", "1e300", false},
        {bench, "sensLineEdit_2", "-3.4e38", true},
        {bench, "objectShoulderLineEdit", "1e39", false},
        {bench, "minPixelsLineEdit", "2147483647", true},
        {bench, "maxPixelsLineEdit", "3000000000", false},
    };
    for (const auto& c : limits) {
        SCOPED_TRACE(std::string(c.name) + " " + c.typed);
        auto* field = c.dialog->findChild<QLineEdit*>(QString::fromLatin1(c.name));
        ASSERT_NE(field, nullptr);
        const QString kept = field->text();
        typeAndLeave(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(field->text(), c.taken ? QString::fromLatin1(c.typed) : kept);
        EXPECT_EQ(KeptNumberValidator::numberOf(field),
                  c.taken ? typedNumber(QString::fromLatin1(c.typed)) : typedNumber(kept));
    }
}

} // namespace
