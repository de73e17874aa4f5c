// The line editor and input fields: fld_edit edits a string in place on the
// screen at a fixed position and width (typed characters overwrite; there is
// no insert) and returns the key that ended the edit; fld_prompt draws a
// bracketed blank field around it and redraws the result as plain text;
// fld_next turns an exit key into the next field of a six-field dialog.
// The caller owns the buffers; the editor keeps only a private working copy.
#pragma once

struct Window;

// Exit codes of fld_edit (the edited text is in the caller's buffer first,
// whatever the key).
constexpr int kFldEnter = 0;
constexpr int kFldTab = 9;
constexpr int kFldEsc = 90;  // not 27; the edit is kept
constexpr int kFldCtrlD = 4;
constexpr int kFldCtrlP = 16;
constexpr int kFldCtrlW = 23;
constexpr int kFldUp = -72;
constexpr int kFldDown = -80;
constexpr int kFldF1 = -59;

// Modes: which characters a field takes ("all": every printable character,
// the code page 437 characters above 127 included).
constexpr int kFldModeText = 1;      // all; a lower-case letter at position 0 becomes upper case
constexpr int kFldModeName = 2;      // space and ':'..'z'; upper-cased at position 0
constexpr int kFldModeNumber = 3;    // '0'..'9' and '-'
constexpr int kFldModeVerbatim = 4;  // all, unchanged
constexpr int kFldModeSecret = 42;   // all, stored and shown as '*'

// The widest field: the working copy holds 69 characters and a NUL.
constexpr int kFldMaxWidth = 69;
// Positions of a field that hold no text show this character.
constexpr char kFldBlank = '_';
// fld_prompt's kind of the 30-character disk title, drawn with a caret
// marking its middle.
constexpr int kFldKindDiskTitle = 2;

// One field of a dialog table: where its bracket goes (row, column of the
// "["; window-relative tables are offset by the dialog window's position
// before the call), its width, which catalogue field it is (the kind of
// fld_prompt), the buffer it edits and its mode.
struct FieldDesc {
  int row;
  int col;
  int width;
  int field;
  char* buffer;
  int mode;
};

// Edits buffer (up to width characters and a NUL) at the 1-based screen
// position (col, row): the first character sits in cell (col - 1, row - 1),
// white on blue. A character the mode refuses, or one code page 437 does
// not hold, sounds the error tune. Returns the exit code of the key that ended the edit, or -1
// when the field cannot be edited (width below 1; the buffer is unchanged).
// A width above kFldMaxWidth is taken as kFldMaxWidth.
int fld_edit(int col, int row, int width, char* buffer, int mode);
// Draws "[" + width blanks + "]" at screen (col, row) (the disk title kind
// with a caret in the middle), edits the field inside, then redraws it as
// plain text: " text... " after Enter (dots fill the field), " text " after
// any other key. Returns index + 1 after Enter, else fld_next(index, code).
int fld_prompt(int row, int col, int width, char* buffer, int mode, int index, int kind);
// The same for entry index of a dialog's table, offset by (left, top).
int fld_prompt_desc(const FieldDesc* table, int index, int left, int top);
// The next field of a six-field dialog (0..5) after exit code: Tab, 13 and
// Down go forward (5 wraps to 0), Up back (0 wraps to 5); 4, 16, 23, 27, 90
// and -59 are passed through as they are; any other code stays on index.
int fld_next(int index, int code);

// The echo of an accepted value: dots (the field's blank form, one position
// wider on each side) from column col - 1 and the value from column col, on
// screen row row - 1 (row is 1-based like fld_edit's), blue on white.
void fld_show_value(int row, int col, const char* dots, const char* value);
// The same at window-relative positions inside w (nothing for a null w).
void fld_show_value_in(Window* w, int row, int col, const char* dots, const char* value);
