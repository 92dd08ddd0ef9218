// One set-up of a hood's hardware options, from the window that opens it to
// the window's close, however it closes: the options are read from the
// hood's file when it opens (another program on the machine may have changed
// them since this one started), and those the user changed reach the file
// when it ends. A set-up that changed nothing writes nothing, so it never
// puts back what a colleague has replaced meanwhile.
#pragma once

#include "imagers/TolvarImager.h"

class QWidget;

class HardwareOptionsSession
{
public:
    // Rereads the imager's options.
    explicit HardwareOptionsSession(TolvarImager* imager);

    // Writes the options as they stand when they differ from those read (or
    // last kept); a file that cannot be written is told over parent. The
    // change then holds in the imager until the program ends.
    void keep(QWidget* parent);

private:
    TolvarImager* mImager;
    TolvarImager::HardwareOptions mKept;
};
