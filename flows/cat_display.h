// The windows in which a diskette and its files are shown: the cataloguing
// form, the Disk Information window and the Comments window (the file line
// window lives with the scan, catalog/cat_scan.h), and the operations that
// fill them from the working fields. Used by the cataloguing flow and the
// thumb-through browser. The shell builds the windows once at start-up
// (cat_display_windows_create); they belong to this module until destroyed.
#pragma once

struct Window;

// Null until cat_display_windows_create.
extern Window* cat_form_window;     // 64 x 8, "Diskette Cataloging Information"
extern Window* cat_info_window;     // 65 x 9, "Disk Information"
extern Window* cat_comment_window;  // 65 x 3, "Comments"

// Where the windows are shown (the column is always centred).
inline constexpr int kCatFormRow = 5;
inline constexpr int kCatInfoRow = 4;
inline constexpr int kCatFileRow = 12;
inline constexpr int kCatFileRowThumb = 8;  // thumbing by filename
inline constexpr int kCatCommentRow = 17;
inline constexpr int kCatCommentRowThumb = 16;

// 1 while the current record is shown as a file (file line and Comments
// window), 0 while it is shown as a diskette (Disk Information window). Set
// during detail cataloguing and while thumbing by filename.
extern int cat_file_display;

// The shell's routine that redraws the printer status line (which also
// blanks the mode line) when a catalogue flow ends; null does nothing.
using CatStatusFn = void (*)();
extern CatStatusFn cat_status_printer;

// Builds the three windows with their fixed texts, hidden: 0, or -1 when one
// cannot be allocated (those made are freed again).
int cat_display_windows_create();
void cat_display_windows_destroy();

// Shows w centred at row when it is hidden / hides it when it is shown.
void cat_show_window(Window* w, int row);
void cat_hide_window(Window* w);

// Writes today_date into the form's date place.
void cat_form_show_date();
// Fills the Disk Information window from the working fields; labeldate
// becomes today_date.
void cat_show_disk_info();
// Empties the working fields and draws the dotted, empty Disk Information
// window.
void cat_show_disk_template();
// Draws the file line window's top line plain and blanks its entry row and
// the Comments window's text, so that nothing of an earlier record or of a
// detail run's share done stays in view.
void cat_clear_file_line();
// Redraws the current record: as a diskette in the Disk Information window
// or as a file on the file line, by cat_file_display; comment2 always goes
// into the Comments window.
void cat_show_entry_line();
