// The toolkit's file models (the list of a file dialog, the completion of a
// typed path in the print dialog) look at the entries of the folder they show
// on a file-information thread of their own, one entry after the other, and
// show none of them before the last one answered. A share mounted in that
// folder (~/labshare) that stopped answering holds that thread: the list of
// the folder stays empty, the user's own files unseen, for as long as the
// share hangs; and the model, when it goes, waits for that thread, holding
// the window with it although the user never steered onto the share.
//
// So every such model of the program is watched and, before its owner goes,
// released:
// - where a model's own look at the folder it shows has not ended within
//   PathAnswers' bound, the entries of that folder are looked at on threads
//   of ours, every entry that leads to another file system (a mount point, a
//   link) with that bound, and those that answered are shown;
// - a released model is taken out of its owner and kept, unwatched, until its
//   file-information thread has taken up one last look of ours (an empty
//   folder of the program's own), which it does only once the looks before it
//   have ended; then it goes. The window goes on meanwhile.
#pragma once

class QFileSystemModel;
class QObject;

namespace ToolkitFileModels {

// Shows the answering entries of each folder the model is set to whose own
// look is late. The model stays its owner's.
void watch(QFileSystemModel* model);

// Takes every file model below owner out of it, to go once its thread is
// free; call before owner goes.
void release(QObject* owner);

// How many released models still wait for their thread.
int held();

} // namespace ToolkitFileModels
