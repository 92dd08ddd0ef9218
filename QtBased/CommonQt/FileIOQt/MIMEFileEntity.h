// The entity tree of the document container: each entity is a block of header
// lines and a body. A multipart entity's body is its children between
// delimiter lines, an XML entity's body a DOM document, a binary entity's body
// raw bytes that the entity only points at (the caller keeps them alive until
// the file is written). Entities read from a file keep where their body lies
// in it, so bodies are read, or mapped, only when asked for.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDomDocument>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;

class MIMEFileEnums
{
public:
    enum EType {
        TypeNone = 0,
        TypeApplication = 1,
        TypeAudio = 2,
        TypeImage = 3,
        TypeMessage = 4,
        TypeModel = 5,
        TypeMultipart = 6,
        TypeText = 7,
        TypeVideo = 8,
    };
    enum ESubtype {
        SubtypeNone = 0,
        SubtypeOctetStream = 1,
        SubtypePostscript = 2,
        SubtypeBasic = 3,
        SubtypeAlternative = 4,
        SubtypeMixed = 5,
        SubtypeParallel = 6,
        SubtypeRelated = 7,
        SubtypePlain = 8,
        SubtypeXml = 9,
        SubtypeMpeg = 10,
    };
    enum ERank { RankFirst = 0, RankMiddle = 1, RankLast = 2 };
};

// Names written for type and subtype ids; ids outside the tables are written
// as "application" and "octet-stream".
QByteArray mimeTypeName(int type);
QByteArray mimeSubtypeName(int subtype);

class MIMEFileEntity : public MIMEFileEnums
{
public:
    explicit MIMEFileEntity(MIMEFileEntity* parent = nullptr, int type = TypeNone, int subtype = SubtypeNone,
                            int rank = RankMiddle);
    virtual ~MIMEFileEntity();
    MIMEFileEntity(const MIMEFileEntity&) = delete;
    MIMEFileEntity& operator=(const MIMEFileEntity&) = delete;

    // Only a multipart entity has children; the others answer null and ignore.
    virtual MIMEFileEntity* addMultipart(const QByteArray& description, int rank);
    virtual MIMEFileEntity* addBinary(const QByteArray& description, int rank, const char* data, qint64 length);
    virtual MIMEFileEntity* addXml(const QByteArray& description, int rank);
    // Takes ownership.
    virtual void addChild(MIMEFileEntity* entity);
    // This entity or the first of its descendants, depth first, whose
    // description equals the text.
    virtual MIMEFileEntity* find(const QByteArray& description);
    virtual QDomDocument* document();
    virtual void resetDocument();
    virtual void setData(const char* data, qint64 length);
    virtual void clearData();
    // By rank, then modification date, otherwise insertion order; recursively.
    virtual void sortChildren();
    virtual void collectLeaves(QList<MIMEFileEntity*>& leaves);
    virtual void readBody(QIODevice* device);
    virtual void write(QIODevice* device);

    void writeHeader(QIODevice* device);

    MIMEFileEntity* parent() const { return mParent; }
    void setParent(MIMEFileEntity* parent) { mParent = parent; }
    int type() const { return mType; }
    int subtype() const { return mSubtype; }
    const QByteArray& boundary() const { return mBoundary; }
    void setBoundary(const QByteArray& boundary) { mBoundary = boundary; }
    const QByteArray& charset() const { return mCharset; }
    void setCharset(const QByteArray& charset) { mCharset = charset; }
    const QByteArray& description() const { return mDescription; }
    void setDescription(const QByteArray& description) { mDescription = description; }
    quint32 contentLength() const { return mContentLength; }
    void setContentLength(quint32 length) { mContentLength = length; }
    const QByteArray& contentId() const { return mContentId; }
    void setContentId(const QByteArray& id) { mContentId = id; }
    int rank() const { return mRank; }
    void setRank(int rank) { mRank = rank; }
    qint64 bodyOffset() const { return mBodyOffset; }
    void setBodyOffset(qint64 offset) { mBodyOffset = offset; }
    const QDateTime& modificationDate() const { return mModificationDate; }
    void setModificationDate(const QDateTime& date) { mModificationDate = date; }
    const QDateTime& lastSaveDate() const { return mLastSaveDate; }
    void setLastSaveDate(const QDateTime& date) { mLastSaveDate = date; }

protected:
    MIMEFileEntity* mParent;
    int mType;
    int mSubtype;
    QByteArray mBoundary;
    QByteArray mCharset;
    QByteArray mDescription;
    quint32 mContentLength = 0;
    QByteArray mContentId;
    int mRank;
    qint64 mBodyOffset = 0;
    QDateTime mModificationDate;
    QDateTime mLastSaveDate;
};

class MIMEFileMultipartEntity : public MIMEFileEntity
{
public:
    // For writing: multipart/mixed.
    MIMEFileMultipartEntity(MIMEFileEntity* parent, const QByteArray& description, int rank);
    // For reading: the subtype the file names.
    MIMEFileMultipartEntity(MIMEFileEntity* parent, int subtype, int rank);
    ~MIMEFileMultipartEntity() override;

    MIMEFileEntity* addMultipart(const QByteArray& description, int rank) override;
    MIMEFileEntity* addBinary(const QByteArray& description, int rank, const char* data, qint64 length) override;
    MIMEFileEntity* addXml(const QByteArray& description, int rank) override;
    void addChild(MIMEFileEntity* entity) override;
    MIMEFileEntity* find(const QByteArray& description) override;
    void sortChildren() override;
    void collectLeaves(QList<MIMEFileEntity*>& leaves) override;
    void write(QIODevice* device) override;

    int childCount() const { return static_cast<int>(mChildren.size()); }
    MIMEFileEntity* child(int index) const { return mChildren.at(static_cast<std::size_t>(index)).get(); }

private:
    void makeBoundary();

    std::vector<std::unique_ptr<MIMEFileEntity>> mChildren;
};

class MIMEFileBinaryEntity : public MIMEFileEntity
{
public:
    MIMEFileBinaryEntity(MIMEFileEntity* parent, const QByteArray& description, int rank, const char* data,
                         qint64 length);
    // For reading: only the body's place in the file is known.
    MIMEFileBinaryEntity(MIMEFileEntity* parent, int rank);

    void setData(const char* data, qint64 length) override;
    void clearData() override;
    // Refuses a body that its 32-bit length field cannot describe.
    void write(QIODevice* device) override;

    const char* data() const { return mData; }
    qint64 length() const { return mLength; }
    // For bytes that another program could change while they are written
    // (pixels still mapped from another file): called just before and just
    // after the body is written, it throws when they can no longer be trusted.
    // Whatever it holds is let go once the body is written or has failed.
    void setSourceCheck(std::function<void()> check) { mSourceCheck = std::move(check); }

private:
    const char* mData = nullptr;
    qint64 mLength = 0;
    std::function<void()> mSourceCheck;
};

class MIMEFileXmlEntity : public MIMEFileEntity
{
public:
    // For writing: text/xml in UTF-8, a document holding only "root".
    MIMEFileXmlEntity(MIMEFileEntity* parent, const QByteArray& description, int rank);
    // For reading: an empty document until readBody.
    MIMEFileXmlEntity(MIMEFileEntity* parent, int rank);

    QDomDocument* document() override { return &mDocument; }
    void resetDocument() override;
    // A body that does not parse leaves an empty document.
    void readBody(QIODevice* device) override;
    void write(QIODevice* device) override;

private:
    QDomDocument mDocument;
};

// What a container that the reader's own checks do not pass is told with,
// after the file's name (damagedFileText): a part list that does not end at
// its delimiter (a write broken off, bytes of two versions of the file, or a
// part of a type that is not read, where the list would end); bytes after
// the outermost list; and the bounds that keep a hostile file from holding
// memory.
inline constexpr char kContainerListNotEnded[] =
    "A part list does not end at its delimiter; a save of it may have been broken off.";
inline constexpr char kContainerBytesAfter[] =
    "It goes on after its last part; a save of it may have been broken off.";
inline constexpr char kContainerPastEnd[] = "A part runs past the end of the file.";
inline constexpr char kContainerLongLine[] = "A header line is too long.";
inline constexpr char kContainerDeep[] = "The parts are nested too deeply.";

// "<file name> is damaged. <what>": the file named once, by its name alone,
// since every box that shows a reader's text about a file names its path.
QString damagedFileText(const QString& path, const QString& what);
// "Unknown MIME header tag: %1" with the whole line.
QString unknownHeaderTagText(const QByteArray& line);
// "Could not find MIME header: %1" with the part's description.
QString missingPartText(const QByteArray& description);

// Reads one header block from the device and answers the new entity (handed
// to the parent when one is given), or null only at the end of the parent's
// children; without a parent, also where the block names no type this
// program reads. Throws on an overlong header line, a body that would run
// past the end of the device, and a part list that is not whole: one that
// ends at a delimiter of no enclosing list, at text, or at the end of the
// file before the outermost list's last delimiter (a write broken off, or
// bytes of two versions of the file). A header line whose tag the container
// does not know throws "Unknown MIME header tag: %1"; a part of a type this
// program does not read ends its list where no delimiter does. With foreign
// given, a child's such line or type is not thrown but kept there (the first
// one; a type as its "Content-Type:" line), so that a caller can tell a torn
// file as broken off first, and a part of an unread type is skipped, the
// reading going on after it. A root's unknown tag is thrown at once.
MIMEFileEntity* parseMimeEntity(QIODevice* device, MIMEFileEntity* parent, QByteArray* foreign = nullptr);
