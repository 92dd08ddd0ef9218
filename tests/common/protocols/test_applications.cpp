/*
 * Checks that applications survive a round trip through XML, that lookups by index give the
 * expected texts and pictures, and that a group manages the objects it is given. The XML tests let
 * written() build a small document, damage or edit one child of the application element, and read
 * it back through ImagerManagerIF::createApplication or through readXml on an existing object. The
 * lookup tests walk tables that include indices beyond both ends, where the expected texts are
 * empty. The tests build their own objects and do not depend on each other's order.
 */
#include "protocols/Application.h"
#include "protocols/ApplicationGroup.h"
#include "protocols/ImagerManagerIF.h"
#include "widgets/CommonResources.h"

#include <QDomDocument>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// An element holding what the application writes.
QDomElement written(QDomDocument& document, const Application& application)
{
    // A new element belongs to no tree until it is appended, so the root is put into the document
    // before the application goes below it. The document is the caller's because the returned
    // element is a handle into it.
    document.appendChild(document.createElement(QStringLiteral("root")));
    QDomElement element = document.createElement(QStringLiteral("application"));
    document.documentElement().appendChild(element);
    application.writeXml(document, element);
    return element;
}

TEST(Applications, ReadingNeedsEveryBaseChildWhateverTheClass)
{
    struct Case
    {
        int imagerType;
        // A factory rather than an object, since each case needs two separate instances: the
        // source that is written and the target of the failing read. The caller owns the result.
        std::function<Application*()> make;
    };
    const Case cases[] = {
        {1, [] { return new Application(43); }},
        {2, [] { return new OmbrionApplication(1, 2, 3); }},
        {3, [] { return new OmbrionApplication(QStringLiteral("Mine"), 4, 4); }},
        {4, [] { return new PendrelApplication(2, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.imagerType);
        const std::unique_ptr<Application> source(c.make());
        QDomDocument document;
        QDomElement element = written(document, *source);
        std::unique_ptr<Application> read(ImagerManagerIF::createApplication(c.imagerType, element));
        // Stops the test here on null, as the next line dereferences the pointer.
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->equals(*source));

        // A single missing child is enough to refuse the whole element, although the same element
        // was read successfully just before.
        element.removeChild(element.firstChildElement(QStringLiteral("application_blackIsZero")));
        EXPECT_EQ(ImagerManagerIF::createApplication(c.imagerType, element), nullptr);
        // The object read into keeps every field.
        const std::unique_ptr<Application> target(c.make());
        // Marks the target ahead of a read that must fail. Were fields stored before the missing
        // child is noticed, the 7 could be overwritten by the colormap in the element.
        target->setColormap(7);
        EXPECT_FALSE(target->readXml(element));
        EXPECT_EQ(target->colormap(), 7);
    }
    QDomDocument document;
    const QDomElement element = written(document, Application(1));
    // The element is complete, so the null comes from the imager type alone: 0 and 5 lie just
    // outside the types 1 to 4 used above.
    EXPECT_EQ(ImagerManagerIF::createApplication(0, element), nullptr);
    EXPECT_EQ(ImagerManagerIF::createApplication(5, element), nullptr);
}

TEST(Applications, FlagsAreTrueOnlyForTheExactText)
{
    const struct
    {
        const char* text;
        bool value;
    } cases[] = {{"true", true}, {"True", false}, {"TRUE", false}, {"1", false}, {"", false}};
    for (const auto& c : cases) {
        QDomDocument document;
        QDomElement element = written(document, Application(11));
        QDomElement flag = element.firstChildElement(QStringLiteral("application_canActivate"));
        // The text already written has to go first; otherwise the new text node would be joined to
        // it and the flag would read as, say, "truefalse".
        flag.removeChild(flag.firstChild());
        flag.appendChild(document.createTextNode(QString::fromLatin1(c.text)));
        Application read;
        // An unknown or empty flag text is no reading error: the child exists, so the read
        // succeeds and the flag is simply false.
        ASSERT_TRUE(read.readXml(element));
        EXPECT_EQ(read.canActivate(), c.value) << c.text;
    }
}

TEST(Applications, TrayNamesAndPictures)
{
    // Has to come before the trayPixmap checks, which need the pictures under ":/commonQt".
    initCommonResources();
    const struct
    {
        int tray;
        const char* key;
        const char* light;
        const char* medium;
        const char* large;
    } cases[] = {
        {0, "UV Tray", "UV Transillumination", ":/commonQt/UVTrayMedium.png", ":/commonQt/UVTrayLarge.png"},
        {1, "White Tray", "White Transillumination", ":/commonQt/WhiteTrayMedium.png", ":/commonQt/WhiteTrayLarge.png"},
        {2, "Blue Tray", "Blue Transillumination", ":/commonQt/BlueTrayMedium.png", ":/commonQt/BlueTrayLarge.png"},
        {3, "Nimbra Tray", "UV Transillumination", ":/commonQt/NMTrayMedium.png", ":/commonQt/NMTrayLarge.png"},
        {4, "", "", "Medium.png", "Large.png"},
        {-1, "", "", "Medium.png", "Large.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tray);
        EXPECT_EQ(PendrelApplication::trayTypeKey(c.tray), c.key);
        EXPECT_EQ(PendrelApplication::trayTypeName(c.tray), QString::fromLatin1(c.key));
        EXPECT_EQ(PendrelApplication(1, c.tray).lightSourceName(), QString::fromLatin1(c.light));
        // Both sides are booleans, so this demands a part number for trays 0 to 3 and an empty one
        // for 4 and -1.
        EXPECT_EQ(PendrelApplication::trayPartNumber(c.tray).isEmpty(), c.tray < 0 || c.tray > 3);
        EXPECT_EQ(PendrelApplication::trayPixmapPath(c.tray, 0), QString::fromLatin1(c.medium));
        EXPECT_EQ(PendrelApplication::trayPixmapPath(c.tray, 1), QString::fromLatin1(c.large));
        // For an unknown tray the path is just the size suffix, such as "Medium.png", which names
        // no tray picture, so pictures are loaded for 0 to 3 only.
        if (c.tray >= 0 && c.tray <= 3) {
            EXPECT_FALSE(PendrelApplication::trayPixmap(c.tray, 0).isNull());
            EXPECT_GT(PendrelApplication::trayPixmap(c.tray, 1).width(), PendrelApplication::trayPixmap(c.tray, 0).width());
        }
    }
    // Size 0 appends "Medium" and size 1 "Large"; size 2 appends nothing and names the plain
    // picture.
    EXPECT_EQ(PendrelApplication::trayPixmapPath(3, 2), QStringLiteral(":/commonQt/NMTray.png"));
}

TEST(Applications, HoodAttributeTexts)
{
    OmbrionApplication application(1, 1, 3);
    const struct
    {
        int binning;
        int index;
        const char* text;
    } cases[] = {
        {1, 0, "UV Trans illumination"}, {1, 1, "630/30 Filter"}, {1, 2, ""}, {2, 2, "2x2"},
        {3, 2, "3x3"},                   {4, 2, ""},              {1, 3, ""}, {1, -1, ""},
    };
    for (const auto& c : cases) {
        // Index 0 is the light source, 1 the filter and 2 the binning. Only binning 2 and 3 have a
        // text ("2x2", "3x3"); 1 and 4 give an empty one, as do the indices 3 and -1.
        application.setBinning(c.binning);
        EXPECT_EQ(application.attributeText(c.index), c.text) << c.binning << " " << c.index;
    }
    EXPECT_EQ(OmbrionApplication::lightSourceName(4), "Blue Trans illumination");
    EXPECT_EQ(OmbrionApplication::filterName(0), "No Filter");
    EXPECT_EQ(OmbrionApplication::lightSourceName(5), "");
    EXPECT_EQ(OmbrionApplication::filterName(-1), "");
}

TEST(Applications, GroupOwnsItsApplications)
{
    ApplicationGroup group(QStringLiteral("Nucleic Acid Gels"));
    group.append(new Application(1));
    group.append(new PendrelApplication(2, 0));
    group.append(new OmbrionApplication(3, 1, 1));
    // Indices count from zero. The ids go from 1, 2, 3 to 1, 5, 3 here and to 5, 3 after the
    // removal. The test deletes none of the objects itself, so the group has to free the replaced
    // and the removed one too.
    group.replace(1, new Application(5));
    group.remove(0);
    ASSERT_EQ(group.count(), 2);
    EXPECT_EQ(group.at(0)->id(), 5);
    EXPECT_EQ(group.at(1)->id(), 3);
    EXPECT_EQ(group.name(), QStringLiteral("Nucleic Acid Gels"));
}

} // namespace
