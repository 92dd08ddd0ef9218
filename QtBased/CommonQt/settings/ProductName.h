// The names the program goes by: in window titles, message boxes and the paths
// of its data folders.
#pragma once

#include <QString>

// "Lumisto", untranslated.
QString productName();

// "Varnel", the maker's word in the data-folder paths.
QString makerName();
