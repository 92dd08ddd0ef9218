// Changes of a lab's file of the user's own applications (each imager type
// keeps one), made under the file's turn onto what the file holds now. A
// change that another program's turn or lock holds back waits for nothing:
// it is held, shown in every read of the list, and made (before any later
// change, in order) by the next write that has the file's turn, which is
// tried again every few seconds. A file that is there but could not be read
// whole for another cause (torn, unreadable) is not an empty list: the
// change is refused in words, and nothing is written over it.
#pragma once

#include "protocols/ApplicationGroup.h"

#include <QString>

#include <functional>

struct XmlFileRead;

class HeldGroupChanges
{
public:
    using Step = std::function<bool(ApplicationGroup&)>;

    // How an imager reads, writes and refuses its file.
    struct File
    {
        QString path;
        // The group the file holds, no held change made on it (null when it
        // cannot be made); read tells how the read came out.
        std::function<ApplicationGroup*(XmlFileRead* read)> read;
        // Replaces the file whole; tells its own failure.
        std::function<bool(const ApplicationGroup& group)> write;
        // Tells the user why a change was not made.
        std::function<void(const QString& cause)> refuse;
    };

    // Makes the step on the file now, or holds it (true: in effect) where
    // another program holds the file's turn or lock and the step can be made
    // on the list as shown. The held change and its retry belong to the
    // settings layer, not to the imager that made it: an imager that goes
    // takes none with it, so File's functions must not need it.
    static bool change(const File& file, const Step& step);

    // Makes the changes held for the file at path on a group read from it.
    static void applyTo(const QString& path, ApplicationGroup& group);
};
