// The output helpers the label layouts share: every byte goes through the
// printer primitives of prn.h; once the user has answered Esc in the
// "Printer NOT READY .." box, nothing more of that label is sent, so one Esc
// ends the label instead of a box for every remaining piece of it.
// Included only by the label and backup-label sources of print/.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "print/prn.h"
#include "print/rpt_out.h"

struct CatalogFields;
struct DbHandle;
struct IndexHandle;

namespace lbl {

// Starts a label: forgets an earlier abort.
void begin();
// True after a printer abort in the current label.
bool aborted();
// Ends the current label: nothing more of it is sent.
void stop();

// Each returns 0, or -1 when the label is aborted (nothing was sent then).
int send(const char* s);  // prn_puts: the bytes and the terminating NUL
// Each string in turn (control strings sent one after another).
int send(std::initializer_list<const char*> strings);
int spaces(int n);        // n spaces with prn_spaces (none for n below 1)
int newline();
int newlines(int n);
// A formatted text without newline, sent as one string.
int text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A formatted line built in prn_line_buffer and printed with prn_print_line.
int line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Printers 0 and 1 print half-height script with 6/72-inch line spacing.
bool small_print();

// Text comparisons of the labels ignore the case of A to Z only, as the
// reports' do.
using rpt::begins_with;
using rpt::same_text;
// Half the length of s, rounded down: the centring of titles and comments.
int half_of(const char* s);
// Copies s into a buffer of size bytes, cut to what it holds.
void copy(char* to, size_t size, const char* s);

// " %-13s" cells of one row of names: each cell holds at most 13 characters,
// the width of its column, so that a row never runs past its label.
constexpr int kCellWidth = 13;
constexpr int kMaxCells = 5;
struct Row {
  int count = 0;  // cells filled
  char cell[kMaxCells][kCellWidth + 1] = {};
  void clear();
  void add(const char* name);  // cut to kCellWidth
};
// Prints the row with format, which takes kMaxCells strings (unused cells
// are passed as empty strings).
int print_row(const char* format, const Row& row);

// The disk title between spaces, for double-width print: " ", before - L/2
// spaces, the title, after - L/2 spaces, one more " " when its length L is
// even, and a newline.
int centred_title(const char* title, int before, int after);
// A title of 16 or more characters on a line of 34: mark, 16 - L/2 spaces,
// the title, 16 - (L - L/2) spaces, mark, newline.
int framed_title(const char* title, const char* mark);

// The mailing label of disk: 0, or -1 after a printer abort.
int print_mailing(const CatalogFields& disk);
// The diskette label of the disk record idx stands on (read into rec),
// contents from Idex4.
int print_disk_catalogued(DbHandle* db, IndexHandle* idx, CatalogFields* rec);

// The two diskette label sizes: the cells of a row, the contents row format
// of each source and the catalogue-source limits and overflow notices.
struct DiskLayout {
  int cells;
  const char* catalogue_row;
  const char* scan_row;
  // The catalogue-source contents stop when the line count n reaches the
  // limit, small-print / other printers.
  int limit_small, limit_other;
  const char* notice_small;
  const char* notice_other;
  int (*head)(int n, const CatalogFields& disk);
  int (*tail)(int n);
};
extern const DiskLayout kLayout35;
extern const DiskLayout kLayout525;
// The layout of label_type 1 or 2 (null for a mailing label).
const DiskLayout* disk_layout();

}  // namespace lbl
