/*
 * Saves protocol settings to a container file, reads them back and checks which files are taken
 * for protocols. The saved file is also taken apart by a separate parser, since a mistake shared
 * by the writer and the reader would not show in a round trip. Other tests feed in a file
 * assembled by hand, and files that must be refused.
 */
#include "ContainerParser.h"
#include "MIMEFile.h"
#include "ProtocolIO.h"
#include "protocols/Application.h"
#include "system/Exception.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A failed ASSERT leaves this helper but not the test that called it. The file is closed as f goes
// out of scope, so the bytes are on disk when the caller reads them.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(ProtocolFile, SavedProtocolReadsBackEqual)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("run.ptl");
    ProtocolSettings saved(2);
    saved.setApplication(new OmbrionApplication(5, 1, 1));
    saved.setGelId(4);
    saved.setImageAreaWidth(21.0f);
    // Accented letters, so that the text's encoding has to survive the file too.
    saved.setReportTitle(QStringLiteral("Blot \u00e9t\u00e9"));
    saveProtocolFile(&saved, path);

    EXPECT_TRUE(isProtocolFile(path));
    EXPECT_TRUE(loadProtocolFile(path).equals(saved));
    EXPECT_EQ(protocolFileExtension(), QStringLiteral("ptl"));

    const QJsonObject root = parseContainerIndependently(path);
    EXPECT_EQ(root["description"].toString(), QStringLiteral("Lumisto Protocol File"));
    EXPECT_EQ(root["type"].toString(), QStringLiteral("multipart/mixed"));
    EXPECT_EQ(root["rank"].toInt(), 1);
    const QJsonArray children = root["children"].toArray();
    ASSERT_EQ(children.size(), 1);
    const QJsonObject part = children[0].toObject();
    EXPECT_EQ(part["description"].toString(), QStringLiteral("ProtocolHeaderTag"));
    EXPECT_EQ(part["type"].toString(), QStringLiteral("text/xml"));
    EXPECT_EQ(part["rank"].toInt(), 0);
    EXPECT_EQ(part["root"].toString(), QStringLiteral("root"));
}

TEST(ProtocolFile, OlderProductsFileIsRecognisedAndRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("old.ptl");
    const QByteArray body = "<!DOCTYPE XML>\n<root>\n <protocol_settings version=\"1\">\n"
                            "  <imager_type>4</imager_type>\n  <band_sensitivity>33</band_sensitivity>\n"
                            " </protocol_settings>\n</root>\n";
    // The description differs from the one written today, which must not keep the file from being
    // recognised. Content-Length is computed from the body, so the body can be edited without
    // counting bytes.
    writeBytes(path, "MIME-Version: 1.0 (Varnel Fennick)\r\n"
                     "Content-Type: multipart/mixed; boundary=\"X\"\r\nContent-Description: Fennick Protocol File\r\n"
                     "X-EntityRank: middle\r\n\r\n--X\r\n"
                     "Content-Type: text/xml; charset=\"utf8\"\r\nContent-Length: "
                         + QByteArray::number(body.size())
                         + "\r\nContent-Description: ProtocolHeaderTag\r\nX-EntityRank: first\r\n\r\n" + body
                         + "--X\r\n");
    EXPECT_TRUE(isProtocolFile(path));
    const ProtocolSettings read = loadProtocolFile(path);
    EXPECT_EQ(read.imagerType(), 4);
    EXPECT_EQ(read.bandSensitivity(), 33);
}

TEST(ProtocolFile, OtherFilesAreNotProtocols)
{
    QTemporaryDir dir;
    // The block ends the life of the MIMEFile before the scan is read below.
    const QString scan = dir.filePath("scan.scn");
    {
        MIMEFile out;
        out.openForWrite(scan);
        // A well-formed container with an image description: the refusal must come from what the
        // file holds, not from a broken format.
        out.createRoot("Lumisto Image File", MIMEFileEnums::RankMiddle)->addXml("ItemHeaderTag", 0);
        out.writeFile(scan);
    }
    writeBytes(dir.filePath("empty"), QByteArray());
    writeBytes(dir.filePath("text"), "Hello\nworld\n");
    // The last name is never created: a file that is not there gives false and no exception.
    for (const char* name : {"scan.scn", "empty", "text", "missing"})
        EXPECT_FALSE(isProtocolFile(dir.filePath(name))) << name;

    try {
        // Loading must throw, with the path in the message; FAIL() is reached if it returns.
        loadProtocolFile(scan);
        FAIL() << "a scan read as a protocol";
    } catch (const OstrelNative::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unsupported file: %1").arg(scan));
    }
}

} // namespace
