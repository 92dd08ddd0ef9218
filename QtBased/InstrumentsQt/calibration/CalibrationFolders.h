// The hood's calibration folders below the data root:
//   <root>/Ombrion                                      options of the simulated hoods
//   <root>/Ombrion/<hood serial>                        options of a real hood
//   <root>/Ombrion/<hood serial>/Flat/<camera serial>   stored flats, "FlatConfig.xml"
//   <root>/Ombrion/<hood serial>/Focus                  focus files, run logs
//   <root>/Ombrion/<hood serial>/Dark                   dark references per camera
//   <root>/Ombrion/<hood serial>/Bias                   bias levels per camera
// Serial numbers come from the devices, so they become folder and file names
// only when they are plain names: letters, digits, ".", "_" and "-", not "."
// or "..". Every level is created with the data folder permissions, and no
// level may lead out of the data root.
#pragma once

#include <QString>

// Whether a serial number may name a folder or a file.
bool isValidSerialName(const QString& serial);

// The folder, created when missing; the empty text when a serial number is
// refused or the folder cannot be made.
QString hoodFlatFolder(const QString& hoodSerial, const QString& cameraSerial);
QString hoodFocusFolder(const QString& hoodSerial);
QString hoodFolder();
QString hoodInstrumentFolder(const QString& hoodSerial);
QString hoodDarkFolder(const QString& hoodSerial);
QString hoodBiasFolder(const QString& hoodSerial);

// Replaces the file with the bytes through a new file and a rename, and leaves
// it readable by all and writable by owner and group. False, with the old file
// whole, when anything fails; cause then says why, for the user.
bool saveCalibrationFile(const QString& path, const QByteArray& bytes, QString* cause = nullptr);

class QDateTime;

// Calibration dates as the files hold them: "Wed May 20 03:40:13 1998", in
// English whatever the user's locale. An unset date gives the empty text; a
// text that is no such date gives an unset date.
QString calibrationDateText(const QDateTime& date);
QDateTime calibrationDateFromText(const QString& text);
