// The note that makes "Rebuild Data file" one step: once the copy of the
// catalogue is complete, the note says the scratch database holds it, so a
// rebuild stopped between destroying the old files and renaming the copy is
// finished at the next open instead of offering an empty catalogue. Used by
// the utilities and the catalogue's open check; the note is a file of its own.
#pragma once

#include <string>

// The scratch database a rebuild copies into ("<data path>\korvil1").
std::string rebuild_scratch_name();
// Writes the note: 1, or -1 when it cannot be written (nothing is changed then).
int rebuild_note_write();
// Removes the note.
void rebuild_note_remove();
// Finishes a rebuild that a note shows was stopped: the complete copy takes
// the catalogue's name when the old catalogue is gone (what is left of it
// goes first), and is dropped when the old catalogue is still whole. Without
// a note only a copy cut short beside a whole catalogue is removed. 0 when
// no note is left, -1 when one stays.
int rebuild_note_finish();
