// How a process of ours is set up, the program's and its tests' alike: a
// file-size limit fails a write instead of ending the process, and the C
// library keeps the C locale's numbers after the toolkit has given it the
// desktop's locale. What the user sees follows the toolkit's own locale.
#pragma once

namespace OstrelNative {

// The first call of main, before anything is written: a write past the
// file-size limit then fails with EFBIG and is reported as any failed save is.
void prepareProcess();

// Right after the toolkit's application object is made (it sets the whole C
// library locale from the desktop): strtod, printf and every library that
// formats numbers through them read and write the files' notation again.
void settleProcessLocale();

} // namespace OstrelNative
