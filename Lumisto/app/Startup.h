// The steps of start-up that come before the main window: settings defaults,
// data folders, developer mode, translation and style.
#pragma once

#include <QString>
#include <QStringList>

class QTranslator;
struct DeveloperState;

// Exit code of a start-up that cannot go on (data folders that cannot be made).
constexpr int kStartupFailureExitCode = 2;
// The main window shows no earlier than this after it was built, so the splash is seen.
constexpr int kMinimumStartMilliseconds = 2000;
// How long a later start waits for the running instance to take its files.
constexpr int kHandOverTimeoutMilliseconds = 5000;
// Exit code of a later start whose files the running instance did not take.
constexpr int kHandOverFailureExitCode = 3;

// What a start makes of its command line, before anything else looks at a
// folder: remembers the folder it was started in (startFolder()), makes the
// names absolute against it, and then makes the user's home folder (or "/",
// where that cannot be entered) the program's current folder: the start
// folder may lie on a share, and every look the toolkit takes at "." (its
// file dialogs look at the current folder and each above it, its print
// dialog proposes a file there) would wait for that share. Answers the names
// to open, joined for the hand-over; a relative name whose start folder was
// gone goes to refused instead.
QString takeCommandLine(const QStringList& arguments, QStringList* refused);

// The words that tell the user of the names takeCommandLine refused.
QString refusedNamesText(const QStringList& refused);

// The words that tell the user that the running instance did not take the
// files of a later start (named one a line; none when there were none).
QString handOverFailedText(const QString& fileList);

// Writes every missing setting, makes the data folders and reads developer
// mode. False when the machine-wide data folders cannot be made, after the
// user has been told; the reason is written to the error output too.
bool initializeApplication();

// At the program's end: writes what settings are still held back, and tells
// the user of those of his changes that could not be written.
void finishApplication();

// Developer mode from the environment and the developer settings file; start-up
// installs the result once, for the instruments' corrections too.
void initializeDeveloperMode(const QStringList& environment);

// Hands the developer keys (NO_DARK, NO_FLAT, IMG_AVG_CNT and the rest) to the
// instrument layer in developer mode; outside it every switch is off.
void installInstrumentDeveloperSwitches(const DeveloperState& state);

// What a protocol read from a file asks of the rest of the program: the
// imager types supported, the tray imager's calibration, the standards that
// exist and the built-in applications each imager type knows.
void installProtocolServices();

// "Lumisto_" and the system locale's name ("Lumisto_zh_CN" when a developer
// forces it), in the program's folder.
QString translationFilePath();
// Loads the translation when there is one; the translator is installed in every case.
void installTranslation(QTranslator& translator);

// Qt's Fusion style.
void setApplicationStyle();

// Registers ":/main/".
void initMainResources();
