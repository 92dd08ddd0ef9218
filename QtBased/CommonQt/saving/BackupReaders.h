// Who may read a backup copy of a file's old content: whoever could read the
// file, and nobody else, whoever made the copy.
#pragma once

#include <sys/stat.h>

// Gives backup (a file of the saver's own, just made) the people of file,
// whose stat is old: its group where the saver may give it, the mode's read
// and write bits (set-id and execute are nothing to a copy), its access list
// with the mask's limits kept, and a read entry for its owner where the file
// system keeps lists. What the file system refuses leaves the backup the
// saver's alone, which is still a backup: nothing here fails a save.
void giveFilesReaders(int file, const struct stat& old, int backup);
