#include "settings/SettingsText.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

// The program stores lists of plain values at most; a list in a list in a
// map is already more than it writes.
constexpr int kMaxNesting = 8;

// The toolkit's stream type numbers. A variant may hold a variant again, and
// a type given by name is numbered kUser (kOlderUser too, in the older stream).
enum StreamType : quint32 {
    kBool = 1, kInt = 2, kUInt = 3, kLongLong = 4, kULongLong = 5, kDouble = 6, kChar = 7,
    kMap = 8, kList = 9, kString = 10, kStringList = 11, kByteArray = 12, kHash = 28, kVariant = 41,
    kOlderUser = 127, kUser = 1024
};

// The two streams the toolkit decodes a settings value from: "@Variant("
// opens the older one, "@DateTime(" the newer one, which gives each value a
// null flag after its type and numbers some types otherwise.
enum class Stream { Older, Newer };

class Walk
{
public:
    Walk(const QByteArray& bytes, Stream stream) : mBytes(bytes), mStream(stream) {}

    // Whether the stream holds a value the toolkit decodes without going
    // deeper than kMaxNesting, and whose counts fit the bytes there are.
    bool safe()
    {
        const int depth = variant(0);
        return depth >= 0 && depth <= kMaxNesting;
    }

private:
    // The deepest nesting below the value at mAt, or -1 when it is too deep
    // or does not fit.
    int variant(int level)
    {
        if (level > kMaxNesting)
            return -1;
        quint32 type = 0;
        if (!number(&type))
            return -1;
        bool byName = type == kUser;
        if (mStream == Stream::Older) {
            // The older stream's numbers as the toolkit takes them now.
            byName = byName || type == kOlderUser;
            if (type >= 128 && type != kUser)
                type -= 97;
        } else if (!skip(1)) {
            return -1;
        }
        if (byName) {
            // A type by name may be a list or a map again; only the names the
            // toolkit knows for plain values are followed.
            QByteArray name;
            if (!bytes(&name))
                return -1;
            if (name.endsWith('\0'))
                name.chop(1);
            if (name == "QVariantList" || name == "QList<QVariant>")
                type = kList;
            else if (name == "QVariantMap" || name == "QMap<QString,QVariant>")
                type = kMap;
            else if (name == "QVariantHash" || name == "QHash<QString,QVariant>")
                type = kHash;
            else if (name == "QVariant")
                type = kVariant;
            else
                return unknown(level);
        }
        switch (type) {
        case kBool: return skip(1) ? level : -1;
        case kInt: case kUInt: return skip(4) ? level : -1;
        case kLongLong: case kULongLong: case kDouble: return skip(8) ? level : -1;
        case kChar: return skip(2) ? level : -1;
        case kString: case kByteArray: return bytes(nullptr) ? level : -1;
        case kStringList: {
            quint32 count = 0;
            if (!number(&count) || !fits(count, 4))
                return -1;
            for (quint32 i = 0; i < count; ++i) {
                if (!bytes(nullptr))
                    return -1;
            }
            return level;
        }
        case kList: case kMap: case kHash: {
            quint32 count = 0;
            const bool keyed = type != kList;
            if (!number(&count) || !fits(count, keyed ? 8 : 4))
                return -1;
            int deepest = level + 1;
            for (quint32 i = 0; i < count; ++i) {
                if (keyed && !bytes(nullptr))
                    return -1;
                const int depth = variant(level + 1);
                if (depth < 0)
                    return -1;
                deepest = std::max(deepest, depth);
            }
            return deepest;
        }
        case kVariant: return variant(level + 1);
        default:
            return unknown(level);
        }
    }

    // A value of a type whose size is not known here: the rest cannot be
    // walked, so each place in it where a list, a map or a variant could
    // begin, by number or by name, counts as one more level.
    int unknown(int level) const
    {
        int levels = level;
        for (int i = mAt; i + 4 <= mBytes.size(); ++i) {
            if (mBytes[i] != 0 || mBytes[i + 1] != 0)
                continue;
            const quint32 type = (quint32(quint8(mBytes[i + 2])) << 8) | quint8(mBytes[i + 3]);
            if (type == kMap || type == kList || type == kHash || type == kVariant || type == kVariant + 97
                || type == kOlderUser || type == kUser) {
                if (++levels > kMaxNesting)
                    return -1;
            }
        }
        return levels;
    }

    bool fits(quint32 count, int eachAtLeast) const
    {
        return qint64(count) * eachAtLeast <= qint64(mBytes.size() - mAt);
    }

    bool skip(qint64 size)
    {
        if (size > mBytes.size() - mAt)
            return false;
        mAt += int(size);
        return true;
    }

    bool number(quint32* value)
    {
        if (mBytes.size() - mAt < 4)
            return false;
        const auto* p = reinterpret_cast<const uchar*>(mBytes.constData() + mAt);
        *value = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
        mAt += 4;
        return true;
    }

    // A string or byte array: its length, then its bytes (none for a null one).
    bool bytes(QByteArray* content)
    {
        quint32 length = 0;
        if (!number(&length))
            return false;
        if (length == 0xffffffffu)
            return true;
        const int at = mAt;
        if (!skip(length))
            return false;
        if (content)
            *content = mBytes.mid(at, int(length));
        return true;
    }

    const QByteArray& mBytes;
    const Stream mStream;
    int mAt = 0;
};

// Whether one value as the toolkit unescaped it is safe to decode.
bool decodable(const QString& value)
{
    if (!value.endsWith(QLatin1Char(')')))
        return true;
    for (const auto& opening : {std::make_pair(QLatin1String("@Variant("), Stream::Older),
                                std::make_pair(QLatin1String("@DateTime("), Stream::Newer)}) {
        if (value.startsWith(opening.first))
            return Walk(value.toLatin1().mid(opening.first.size()), opening.second).safe();
    }
    return true;
}

// The blanks the toolkit skips at a line's start: a form feed or a vertical
// tab there belongs to the key, and a '[' after it opens no section.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isSpecial(char c)
{
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

// Where the toolkit begins to read the lines: after the UTF-8 byte-order
// mark that an editor may put at the start (the toolkit then reads the
// file's text as UTF-8, and the mark is no part of its first line).
int firstLineAt(const QByteArray& data)
{
    return startsWithUtf8Mark(data) ? int(sizeof kUtf8Mark - 1) : 0;
}

// The next line as the toolkit splits the file: a quoted part and an escaped
// line end carry a line over, a ';' at its start makes it a comment.
bool nextLine(const QByteArray& data, int* position, int* lineStart, int* lineLength, int* equals)
{
    const int size = data.size();
    bool quoted = false;
    *equals = -1;
    int start = *position;
    while (start < size && isSpace(data[start]))
        ++start;
    int i = start;
    while (i < size) {
        while (i < size && !isSpecial(data[i]))
            ++i;
        if (i >= size)
            break;
        const char c = data[i++];
        if (c == '=') {
            if (!quoted && *equals < 0)
                *equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!quoted) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char next = data[i++];
                if (i < size) {
                    const char after = data[i];
                    if ((next == '\n' && after == '\r') || (next == '\r' && after == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            quoted = !quoted;
        } else { // ';'
            if (i == start + 1) {
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && isSpace(data[i]))
                    ++i;
                start = i;
            } else if (!quoted) {
                --i;
                break;
            }
        }
    }
    *position = i;
    *lineStart = start;
    *lineLength = i - start;
    return *lineLength > 0;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value's parts as the toolkit unescapes them (one part, or the items of
// a list); each is decoded on its own.
QStringList unescaped(const QByteArray& data, int from, int to)
{
    QStringList parts;
    QString current;
    // (The toolkit keeps trailing blanks of a quoted part; a part that ends
    // in one is then no stream, so taking them off checks more, never less.)
    auto chopBlanks = [&current] {
        while (!current.isEmpty() && (current.endsWith(QLatin1Char(' ')) || current.endsWith(QLatin1Char('\t'))))
            current.chop(1);
    };
    bool inQuotes = false;
    int i = from;
    auto skipSpaces = [&] {
        while (i < to && (data[i] == ' ' || data[i] == '\t'))
            ++i;
    };
    skipSpaces();
    while (i < to) {
        const char c = data[i];
        if (c == '\\') {
            if (++i >= to)
                break;
            const char e = data[i++];
            switch (e) {
            case 'a': current += QLatin1Char('\a'); break;
            case 'b': current += QLatin1Char('\b'); break;
            case 'f': current += QLatin1Char('\f'); break;
            case 'n': current += QLatin1Char('\n'); break;
            case 'r': current += QLatin1Char('\r'); break;
            case 't': current += QLatin1Char('\t'); break;
            case 'v': current += QLatin1Char('\v'); break;
            case '"': case '?': case '\'': case '\\': current += QLatin1Char(e); break;
            case 'x': {
                if (i >= to || hexDigit(data[i]) < 0)
                    break;
                uint value = 0;
                while (i < to && hexDigit(data[i]) >= 0)
                    value = (value << 4) + uint(hexDigit(data[i++]));
                current += QChar(ushort(value));
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    uint value = uint(e - '0');
                    while (i < to && data[i] >= '0' && data[i] <= '7')
                        value = (value << 3) + uint(data[i++] - '0');
                    current += QChar(ushort(value));
                } else if ((e == '\n' || e == '\r') && i < to && (data[i] == '\n' || data[i] == '\r') && data[i] != e) {
                    ++i;
                }
                break;
            }
        } else if (c == '"') {
            ++i;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipSpaces();
        } else if (c == ',' && !inQuotes) {
            chopBlanks();
            parts.append(current);
            current.clear();
            ++i;
            skipSpaces();
        } else {
            current += QLatin1Char(c);
            ++i;
        }
    }
    chopBlanks();
    parts.append(current);
    return parts;
}

// A key or section name as the toolkit unescapes it: a backslash is a slash, %XX and
// %UXXXX are characters, anything else is taken as it is.
QString unescapedKey(const QByteArray& data, int from, int to)
{
    QString key;
    int i = from;
    while (i < to) {
        const char c = data[i];
        if (c == '\\') {
            key += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c != '%' || i == to - 1) {
            key += QLatin1Char(c);
            ++i;
            continue;
        }
        int first = i + 1;
        int digits = 2;
        if (data[i + 1] == 'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const uint code = first + digits <= to ? data.mid(first, digits).toUInt(&ok, 16) : 0;
        if (!ok) {
            key += QLatin1Char('%');
            ++i;
            continue;
        }
        key += QChar(ushort(code));
        i = first + digits;
    }
    return key;
}

// A key as the toolkit escapes it in a file: letters, digits, '_', '-' and
// '.' as they are, a slash as a backslash, anything else as %XX or %UXXXX.
QByteArray escapedKey(const QString& key)
{
    QByteArray escaped;
    for (const QChar c : key) {
        const ushort code = c.unicode();
        if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')
            || code == '_' || code == '-' || code == '.')
            escaped += char(code);
        else if (code == '/')
            escaped += '\\';
        else if (code <= 0xff)
            escaped += '%' + QByteArray::number(code, 16).rightJustified(2, '0').toUpper();
        else
            escaped += "%U" + QByteArray::number(code, 16).rightJustified(4, '0').toUpper();
    }
    return escaped;
}

// Where the key of a line ends: before the blanks ahead of its '='.
int keyEndOf(const QByteArray& text, int start, int equals)
{
    int end = equals;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return end;
}

// The parts of a value, each with its length before it, so that no two
// different lists read as one text.
QString joinedParts(const QStringList& parts)
{
    QString text;
    for (const QString& part : parts)
        text += QString::number(part.size()) + QLatin1Char(':') + part;
    return text;
}

} // namespace

QString normalizedSettingsKey(const QString& key)
{
    QString normalized;
    for (const QChar c : key) {
        if (c == QLatin1Char('/') && (normalized.isEmpty() || normalized.endsWith(QLatin1Char('/'))))
            continue;
        normalized += c;
    }
    if (normalized.endsWith(QLatin1Char('/')))
        normalized.chop(1);
    return normalized;
}

StoredEntries storedEntries(const QByteArray& text)
{
    // The toolkit reads the sections in the order of their names, a section
    // given twice as one, so where two sections give one name a value (a
    // section "a\b" and a key "b\c" of section "a"), the later section by
    // name wins, wherever it lies in the file.
    std::map<QString, std::vector<std::pair<QString, StoredText>>> bySection;
    QString section;
    int position = firstLineAt(text);
    int start = 0;
    int length = 0;
    int equals = -1;
    while (nextLine(text, &position, &start, &length, &equals)) {
        if (text[start] == '[') {
            const int close = text.indexOf(']', start);
            const QByteArray name = (close < 0 || close >= start + length ? text.mid(start + 1, length - 1)
                                                                          : text.mid(start + 1, close - start - 1))
                                        .trimmed();
            if (name.compare("general", Qt::CaseInsensitive) == 0) {
                section.clear();
            } else {
                section = name.compare("%general", Qt::CaseInsensitive) == 0 ? QString::fromLatin1(name.mid(1))
                                                                              : unescapedKey(name, 0, name.size());
                section += QLatin1Char('/');
            }
            continue;
        }
        if (equals < 0)
            continue;
        const int keyEnd = keyEndOf(text, start, equals);
        const int end = start + length;
        bySection[section].emplace_back(
            unescapedKey(text, start, keyEnd),
            StoredText{text.mid(equals + 1, end - equals - 1), joinedParts(unescaped(text, equals + 1, end))});
    }
    std::map<QString, StoredText> byName;
    for (const auto& lines : bySection) {
        for (const auto& line : lines.second)
            byName[lines.first + line.first] = line.second;
    }
    StoredEntries entries;
    for (auto& named : byName)
        entries[normalizedSettingsKey(named.first)].push_back(std::move(named.second));
    for (auto& entry : entries)
        std::sort(entry.second.begin(), entry.second.end());
    return entries;
}

QByteArray readableSettingsText(const QByteArray& text)
{
    // Most files hold no value the toolkit decodes from a stream at all.
    const bool mayHoldStreams = text.contains("@Variant") || text.contains("@DateTime") || text.contains('\\');
    QByteArray kept;
    int position = firstLineAt(text);
    int copied = 0;
    int start = 0;
    int length = 0;
    int equals = -1;
    while (nextLine(text, &position, &start, &length, &equals)) {
        if (equals < 0 || text[start] == '[')
            continue;
        bool safe = true;
        if (mayHoldStreams) {
            for (const QString& part : unescaped(text, equals + 1, start + length))
                safe = safe && decodable(part);
        }
        if (!safe) {
            kept += text.mid(copied, start - copied);
            copied = start + length;
            continue;
        }
        const int keyEnd = keyEndOf(text, start, equals);
        QString key = unescapedKey(text, start, keyEnd);
        if (!key.endsWith(QLatin1Char('/')))
            continue;
        while (key.endsWith(QLatin1Char('/')))
            key.chop(1);
        kept += text.mid(copied, start - copied) + escapedKey(key);
        copied = keyEnd;
    }
    if (copied == 0)
        return text;
    kept += text.mid(copied);
    return kept;
}

namespace {

// Whether a line (trimmed) is one the toolkit writes: a section, a comment,
// or a key with its value.
bool isSettingsLine(const QByteArray& line)
{
    return line.isEmpty() || line.startsWith(';') || (line.startsWith('[') && line.contains(']'))
        || (!line.startsWith('[') && line.contains('='));
}

// Calls found with the start and the end of each line of text after the mark.
template <typename Found>
void eachLine(const QByteArray& text, Found found)
{
    int start = startsWithUtf8Mark(text) ? int(sizeof kUtf8Mark) - 1 : 0;
    while (start < text.size()) {
        int end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        if (!found(start, end))
            return;
        start = end + 1;
    }
}

} // namespace

bool settingsTextIsWhole(const QByteArray& text)
{
    // A write cut off in a file whose room was reserved leaves zeros at its
    // end. (A value may hold raw zero bytes: the toolkit reads them.)
    return !text.endsWith('\0');
}

int lineThatIsNoSetting(const QByteArray& text)
{
    int number = 0;
    int found = 0;
    eachLine(text, [&](int start, int end) {
        // A line ended by "\r\n" counts once.
        if (start > 0 && text[start - 1] == '\r' && start == end && end < text.size() && text[end] == '\n')
            return true;
        ++number;
        if (isSettingsLine(text.mid(start, end - start).trimmed()))
            return true;
        found = number;
        return false;
    });
    return found;
}

QByteArray withoutLinesThatAreNoSettings(const QByteArray& text)
{
    QByteArray kept;
    int copied = 0;
    eachLine(text, [&](int start, int end) {
        if (!isSettingsLine(text.mid(start, end - start).trimmed())) {
            kept += text.mid(copied, start - copied);
            copied = end;
        }
        return true;
    });
    if (copied == 0)
        return text;
    return kept + text.mid(copied);
}
