// How the process is set up around its application object: the program's
// start and every test program's go through these two calls, so the tests
// run with the signals, scaling and number locale the program runs with.
#pragma once

// Before the application object: the process set-up of the native layer
// (a file-size limit fails a write), and high-DPI scaling with the desktop's
// own factor: Xft.dpi / 96 where the desktop sets Xft.dpi, otherwise 1, never
// one taken from the monitor's physical size; the toolkit's own scaling
// variables still win where the user sets them. Qt rounds the factor to a
// whole number by default, which turns a 150 % desktop (144 dpi) into 200 %;
// passed through, 150 % stays 150 %.
void prepareApplication();

// Right after the application object is made: the C library's numbers in the
// files' notation again (the toolkit has just set the desktop's locale), and
// the environment as the desktop gave it.
void settleApplication();
