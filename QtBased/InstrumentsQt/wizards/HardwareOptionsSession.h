// One set-up of a hood's hardware options, from the window that opens it to
// the window's close, however it closes: the options are read from the
// hood's file when it opens (another program on the machine may have changed
// them since this one started), and only those the user changed in it are
// carried onto what the file holds when it ends, so a colleague's change of
// another option made meanwhile stays. A change that cannot be written holds
// for the session: the imager keeps it, the next opening shows it, and the
// next close that can write it does, even when nothing new was changed. A
// set-up that changed nothing, with nothing held, writes nothing.
#pragma once

#include "imagers/TolvarImager.h"

class QWidget;

class HardwareOptionsSession
{
public:
    // Rereads the imager's options.
    explicit HardwareOptionsSession(TolvarImager* imager);

    // Writes the options changed since the opening (or the last keep) and
    // any earlier change still held; a file that cannot be written is told
    // over parent.
    void keep(QWidget* parent);

private:
    TolvarImager* mImager;
    TolvarImager::HardwareOptions mKept;
};
