// Hands a file to the desktop's program for its type, and tells whether the
// desktop took it. On an X11 or Wayland desktop the toolkit's own opening
// reports success as soon as "xdg-open" has started, whatever it finds next;
// so "xdg-open" is run here and its exit status read. It answers at once when
// no program handles the type, but may stay until the program it started ends:
// it is waited for a short while, with the interface painting but taking no
// input, and one still running then has handed the file over (unless it fails
// later, which is then told to the caller).
#pragma once

#include <QString>

#include <functional>

class DesktopOpener
{
public:
    // How long the opener is waited for before the file counts as handed over.
    static constexpr int kWaitMilliseconds = 3000;

    // True when the desktop took the file at path. When the opener is still
    // running after the wait, the answer is true, and lateFailure runs (on
    // this thread, from its event loop) should it end unsuccessfully later:
    // with a non-zero exit, or killed or crashed.
    static bool open(const QString& path, std::function<void()> lateFailure = nullptr);

    // The program run as opener with the file's path as its only argument (a
    // name looked up on the PATH, or a path), on whatever platform, and how
    // long it is waited for. An empty program restores the desktop's own way.
    static void setOpener(const QString& program, int waitMilliseconds = kWaitMilliseconds);
};
