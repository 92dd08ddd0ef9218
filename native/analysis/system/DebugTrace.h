// Developer timing output on the standard error stream. The format is always
// the program's own literal: the attribute lets the compiler check every call's
// arguments against it.
#pragma once

void debugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
