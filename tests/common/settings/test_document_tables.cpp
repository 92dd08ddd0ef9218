/*
 * Spot-checks the name tables for units and regression methods, and the shared map of developer
 * settings. Names are looked up by index, and an index without an entry gives an empty string.
 */
#include "settings/DocumentTables.h"
#include "curves/QuantityStandardRegression.h"
#include "model/Standard.h"

#include <gtest/gtest.h>

TEST(DocumentTables, MethodAndUnitNames)
{
    EXPECT_EQ(OstrelNative::quantityUnitName(0), L"none");
    EXPECT_EQ(OstrelNative::quantityUnitAbbreviation(0), L"");
    EXPECT_EQ(OstrelNative::quantityUnitAbbreviation(10), L"g/dl");
    EXPECT_EQ(OstrelNative::mwRegressionName(3), L"Cubic Spline");
    // Cubic Spline is index 2 here but 3 in the molecular weight table, so the two indexes cannot
    // be exchanged.
    EXPECT_EQ(OstrelNative::quantityRegressionName(2, false), L"Cubic Spline");
    EXPECT_EQ(OstrelNative::mwRegressionName(4), L"");
    EXPECT_EQ(OstrelNative::quantityRegressionName(3, false), L"");
}

TEST(DocumentTables, DeveloperSettingsReadEmptyUntilSet)
{
    EXPECT_EQ(DocumentTables::developerSetting("NO_DARK"), "");
    EXPECT_EQ(DocumentTables::developerSettings().count("NO_DARK"), 0u) << "looking up stores nothing";
    DocumentTables::developerSettings()["NO_DARK"] = "1";
    EXPECT_EQ(DocumentTables::developerSetting("NO_DARK"), "1");
    // The map outlives this test, so the entry must be removed again.
    DocumentTables::developerSettings().clear();
    EXPECT_TRUE(DocumentTables::developerSettingsSummary().empty());
    EXPECT_EQ(QString(DocumentTables::kVolumeDataMimeType), "application/x-lumisto-volume-data");
    EXPECT_EQ(DocumentTables::kAxisZ, QVector3D(0, 0, 1));
}
