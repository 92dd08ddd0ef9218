// The calls and steps of a save as tests see them: a test may make the save's
// own calls fail as a failing disk or share would, and end or pause the
// process at any step. Both ways of saving report here, so it lies below them.
#pragma once

// For tests only: the save's own syncs and writes ask function first, which
// answers 0 for the call to be made, or the errno it then fails with, as a
// failing disk or share would fail it. A folder sync fails after the rename,
// as the real one does. nullptr brings the system's calls back.
enum class SaveCall {
    FolderSync,   // the sync of the folder after the rename
    FileWrite,    // the new file's sync, and a write of the save's own to it
    BackupWrite,  // the backup copy's writes and sync, before the file is written into
    InPlaceWrite  // the writes, truncation and sync of the file written into
};
using SaveFaultForTests = int (*)(SaveCall call);
void setSaveFaultForTests(SaveFaultForTests function);

// For tests only: function is told each step of a save as it is reached, so
// that a test can end the process there.
enum class SaveStep {
    BackupWritten, // written into: the backup holds the old content, not yet synced
    BackupSynced,  // the backup is synced, its record not yet made; no byte of the file changed yet
    MidWrite,      // part of the new content is in the file
    Truncated,     // the new content is in the file, not yet synced
    Synced,        // the file is synced; the backup not yet removed
    Carried,       // renamed: the new file carries the old one's attributes, not yet renamed
    Renamed,       // renamed: the folder not yet synced
    AwaitingLock,  // either way: another save or a reader holds the file's lock, which this one waits for
    Checked,       // renamed: the file's lock held and its version looked at, not yet renamed
    BackupHalfCopied, // written into: half the old content copied to the backup, nothing of it synced
    RecordSynced   // written into: the backup and then its record synced; no byte of the file changed yet
};
using SaveStepForTests = void (*)(SaveStep step);
void setSaveStepForTests(SaveStepForTests function);

// The save's own calls as the test's plan answers them: 0 for the call to be
// made, else the errno it fails with.
int saveFaultFor(SaveCall call);
// Syncs fd unless the plan fails the call (errno then set). True when synced.
bool syncsFile(int fd, SaveCall call);
// Tells the test's watcher that the save reached step.
void reachStep(SaveStep step);
