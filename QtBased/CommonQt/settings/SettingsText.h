// Settings files as outside input. A machine-wide settings file may have been
// left by another user; the toolkit reads the whole file into memory and
// decodes a value's nested lists recursively, so the store bounds the size
// of a file it reads and takes out, before the toolkit sees them, the values
// nested deeper than the program ever writes (they read as absent).
//
// Both walks begin where the toolkit begins, after a UTF-8 byte-order mark
// that an editor may have put at the start.
//
// Settings text is also read here as the file holds it, key by key, for a
// store that checks what a file holds before it replaces it: values are
// compared as stored text, never after a conversion (a NaN never equals
// itself), and keys by names that stay the same when the toolkit writes the
// file again (it writes a section "[/]" back as keys of the general one).
#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

// The mark an editor may put at the start of a file whose text is UTF-8.
// The toolkit skips it and reads such a file's text as UTF-8, but writes none
// back.
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
inline bool startsWithUtf8Mark(const QByteArray& text)
{
    return text.startsWith(kUtf8Mark);
}

// The largest settings file the store reads: far beyond what the program
// writes (a few hundred kilobytes at most), and read well within a second.
constexpr qint64 kMaxSettingsFileBytes = 4 * 1024 * 1024;

// The content as the store hands it to the toolkit, in one walk over its
// lines, split and with values unescaped as the toolkit splits and unescapes
// them:
// - every line whose value is nested too deep, or whose counts promise more
//   than the line holds, taken out;
// - every key that ends in a slash (a key "a/") named without it. The toolkit
//   writes a slash of a key as a backslash, which before the '=' escapes it,
//   so such a key would be lost at the next write; the toolkit looks it up
//   without the slash all the same.
QByteArray readableSettingsText(const QByteArray& text);

// Whether settings text reads whole: no zeros at its end. A write cut off in
// a file whose room was reserved leaves zeros where the rest should be, and
// the keys and values of such a file are not the file's. (A save of the
// program's own that was cut off is told by its journal.)
bool settingsTextIsWhole(const QByteArray& text);

// The number (from 1) of the first line that is no line the toolkit writes
// (a section, a comment, a key with its value): a "#" note or a line without
// '=' put in by hand; 0 when there is none. The toolkit reads past such a
// line, so its keys and values count, but a write of the file would drop it.
int lineThatIsNoSetting(const QByteArray& text);
// The text without such lines, as the toolkit reads it.
QByteArray withoutLinesThatAreNoSettings(const QByteArray& text);

// One stored value: as the file holds it (escaped, as the toolkit writes it
// after a key's '=') and as the toolkit unescapes it, its parts kept apart.
struct StoredText
{
    QByteArray raw;
    QString text;
    bool operator<(const StoredText& other) const { return text < other.text; }
};

// The stored values of settings file content by key, the key named as the
// toolkit names it when it reads the line (the last line of a name wins, as
// there, the sections taken in the order of their names) and then with its
// slashes collapsed and none at either end: the name a value keeps when the
// toolkit writes the file again. Names that
// differ only by their slashes share one entry, their texts sorted.
using StoredEntries = std::map<QString, std::vector<StoredText>>;
StoredEntries storedEntries(const QByteArray& text);

// A key with its slashes collapsed and none at either end, as the toolkit
// looks a key up.
QString normalizedSettingsKey(const QString& key);
