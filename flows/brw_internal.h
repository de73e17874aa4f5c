// What the thumb-through files share among themselves; flows/brw_* only.
#pragma once

struct DbHandle;
struct IndexHandle;

// Waits until Esc is pressed; other keys are read and dropped.
void brw_wait_esc();
// Prints the file record on screen in file mode ("Entire Record").
void brw_print_file_record();
