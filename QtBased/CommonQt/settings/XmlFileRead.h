// A lab's XML file (a list of applications or trays, an instrument's set-up)
// read under its shared lock, as a store that changes it reads it: missing,
// read whole, or not known. A file that is there but could not be read whole
// (another program's save held it past a reader's wait, it may not be read,
// or its XML breaks off as a write cut short leaves it) is not an empty one:
// nothing is written over it until it reads whole.
#pragma once

#include <QString>

class QDomDocument;

struct XmlFileRead
{
    enum class Outcome { Missing, Whole, Busy, NotWhole };

    Outcome outcome = Outcome::Missing;
    // Why it is not known, for the user: Busy and NotWhole.
    QString cause;

    bool known() const { return outcome == Outcome::Missing || outcome == Outcome::Whole; }
};

// Reads the file at path into document (left empty where it is not read
// whole).
XmlFileRead readXmlFile(const QString& path, QDomDocument* document);
