// The folders the program keeps its data in, and the rules that hold names
// typed by the user, or read from devices and files, inside one folder.
//
// The machine-wide data root is $LUMISTO_DATA_DIR when it is set, otherwise
// Varnel/Lumisto under the user's generic data folder. Per-user data lives under
// the user's configuration folder, beside the per-user settings file. Nothing
// created here is writable by others: folders are made 0775 and files are
// narrowed to 0664, and the process umask narrows both further.
#pragma once

#include <QFileDevice>
#include <QRegularExpression>
#include <QString>

class QDomDocument;
class QLineEdit;

// The longest name a validated field accepts.
constexpr int kMaxFileNameLength = 250;

// The permissions of every data folder and data file the program creates.
QFileDevice::Permissions dataFolderPermissions();
QFileDevice::Permissions dataFilePermissions();

// Creates the folder with every missing parent, as `mkdir -p` does: the name
// is taken as the kernel takes it (".." after a link leads where the link
// leads), and each new level gets the data folder permissions as the umask
// narrows them, always with the owner's read, write and search. True when the
// folder exists afterwards.
bool createDataFolder(const QString& path);
// The same for a folder of the user's alone: new levels are made 0700.
bool createPrivateFolder(const QString& path);

// Drops every permission bit of the open file beyond those of a data file; the
// owner's read and write bits stay. For files the program writes as it goes
// (logs); a saved file gets its mode through its save. False when the mode
// cannot be changed.
bool restrictDataPermissions(const QFileDevice& file);

// Writes the document as UTF-8 with a one-space indent in place of the file at
// path (the old file stays whole until the new one is complete) and gives it
// the data file permissions. False when it could not be written; cause then
// says why, for the user.
bool saveDataXmlFile(const QDomDocument& document, const QString& path, QString* cause = nullptr);

// Expands the first %NAME% reference of the text with the value of the
// environment variable NAME (empty when it is not set); later references stay.
QString expandEnvironmentVariable(const QString& text);

QString commonAppDataMakerDir();   // the folder above commonAppDataDir
QString commonAppDataDir();        // the machine-wide data root
QString userAppDataDir();          // the user's configuration folder
QString userAppDataProductDir();   // userAppDataDir/Varnel/Lumisto
QString personalDir();             // the user's documents folder

// The folder the program was started in, made absolute at its start
// (rememberStartFolder): the "current folder" of the tools that work in it
// (the lane-detection harness's database and Scan, the synthetic image's
// save), while the program's own current folder is the home folder. Empty
// where the start folder was already gone at the start (deleted, or its
// share left): nothing is then taken to be in it. Where the start was never
// remembered (a test of one tool), the process's current folder now.
QString startFolder();
// Remembers the process's current folder as the start folder; called by
// the program's start before it leaves that folder.
void rememberStartFolder();

// Creates the maker folder and the data root when they are missing. False when
// either cannot be created; the start-up then stops.
bool createCommonAppDataDirs();

// Creates commonAppDataDir/name when missing. The name is a relative path of
// one or more valid file names joined by "/"; anything else is refused, and so
// is a level that exists but, once its links are followed, is no folder inside
// the data root.
bool createCommonAppDataSubdir(const QString& name);

// The folder itself when it answers as a folder in time, else its nearest
// parent that does, else personalDir(); personalDir() too where a level below
// the nearest answering one hangs (a stalled share: what lies above it is only
// where the share is mounted). An empty path gives the empty text. Looked at
// off the window's thread with PathAnswers' bound.
QString nearestExistingDir(const QString& path);

// One or more words separated by runs of blanks; a word holds no blank, no
// control character and none of \ / : * ? " < > |; "." and ".." are refused.
QRegularExpression fileNameRegExp();

// Whether the name matches fileNameRegExp and is at most kMaxFileNameLength long.
bool isValidFileName(const QString& name);

// folder/name when the name is a valid file name and the result stays inside the
// folder, also when what is already there is a link: it must lead to a place
// inside the folder (a link to nothing is refused). Otherwise the empty text.
QString confinedFilePath(const QString& folder, const QString& name);

// Lets the line edit accept only valid file names of at most kMaxFileNameLength
// characters. The validator belongs to the line edit.
void setFileNameValidator(QLineEdit* lineEdit);
