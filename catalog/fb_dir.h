// One directory listing in memory: fb_read_dir reads the entries of one or
// more search patterns into fb_entry_table, counts them and sorts them; the
// file browser shows the table a line per entry and the diskette labels take
// their names from it. One table and one set of counters for the whole
// program; the entries belong to the table until fb_free_list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Room in the table: 49 directory entries, 511 others, and the terminator.
constexpr int kFbMaxDirs = 49;
constexpr int kFbMaxFiles = 511;
constexpr int kFbTableSize = kFbMaxDirs + kFbMaxFiles + 1;
// fb_path holds up to kFbPathSize - 1 characters.
constexpr int kFbPathSize = 80;
// Buffer sizes for the texts below (NUL included, with room to spare).
constexpr size_t kFbDateText = 16;
constexpr size_t kFbTimeText = 16;
constexpr size_t kFbSizeText = 16;
constexpr size_t kFbLineText = 64;

// One directory entry. (The state that continues a directory search is kept
// by fb_next_entry, not in every entry.)
struct DirEntry {
  uint8_t attrib;  // DOS attribute bits (platform/dos_dir.h)
  uint16_t time;   // packed DOS time: hour * 2048 + minute * 32 + second / 2
  uint16_t date;   // packed DOS date: (year - 1980) * 512 + month * 32 + day
  uint32_t size;   // bytes
  char name[13];   // full 8.3 name as found
  char drive;      // drive letter, upper case
  char base[13];   // the name up to its last "."
  char ext[5];     // what follows the last "." ("" when there is none)
};

// The entries read, in sort order, ended by a null pointer.
extern DirEntry* fb_entry_table[kFbTableSize];
extern int fb_entry_count;        // entries in the table
extern int fb_file_count;         // entries whose attribute is not exactly 0x10
extern int fb_dir_count;          // entries whose attribute is exactly 0x10 ("." and ".." too)
extern uint32_t fb_total_bytes;   // sum of the sizes of the fb_file_count entries
extern int fb_display;            // display flag of the last fb_read_dir
// The path the cataloguing filter fills ("A:\*.*" at start) and the browser
// changes when it enters a directory. fb_read_dir copies a pattern it had
// to complete into it (cut to kFbPathSize - 1 characters).
extern char fb_path[kFbPathSize];

// A sort key: 1 when a must come after b, else 0 (equal keys never swap).
using FbCompare = int (*)(const DirEntry* a, const DirEntry* b);
int fb_compare_name(const DirEntry* a, const DirEntry* b);  // full name, bytes as signed chars
int fb_compare_ext(const DirEntry* a, const DirEntry* b);   // extension, the same way
int fb_compare_size(const DirEntry* a, const DirEntry* b);
int fb_compare_date(const DirEntry* a, const DirEntry* b);  // packed date, oldest first
int fb_compare_time(const DirEntry* a, const DirEntry* b);  // packed time; the date is not looked at
// The current sort key: fb_compare_name at start; an option of fb_read_dir
// changes it and it stays until changed again.
extern FbCompare fb_compare;

// Reads the listing, in the manner of a command line: arguments that begin
// with "/" are options whose letters choose the sort key ("F" name, "E"
// extension, "S" size, "D" date, "T" time; others are ignored), every other
// argument is a search pattern (none: "*.*"). Each pattern is completed by
// fb_normalize_path and its entries of every kind are collected until the
// table is full: the 50th directory entry or the 512th other entry ends the
// whole read. The table is then sorted with fb_compare. Entries left in the
// table by an earlier read are freed first. display is kept in
// fb_display for the caller. When an entry cannot be allocated,
// "OUT OF MEMORY ... Press any key" goes on the message line (no key is
// awaited) and the entries read so far are kept.
void fb_read_dir(int argc, const char* const* argv, int display);

// Completes a search pattern: a bare drive "X:" becomes "X:\*.*"; a pattern
// without wildcards that ends in a backslash, or that names no file (as for
// a directory), gets "\*.*" (or "*.*" after a backslash). Any other pattern
// is returned as it is. A completed pattern is also copied into fb_path.
std::string fb_normalize_path(const std::string& pattern);

// Copies the next entry matching pattern (with the DOS attribute mask) into
// dest: 0 when an entry was copied, non-zero when the search is exhausted.
// A pattern different from the previous call's starts a new search; the
// same one continues it. Drive: the pattern's letter, else the current one.
int fb_next_entry(const char* pattern, int attr_mask, DirEntry* dest);
// Forgets the search fb_next_entry is continuing, so that its next call
// starts afresh even with the same pattern.
void fb_end_search();

// Sorts the fb_entry_count entries of the table with fb_compare: a bubble
// sort, so entries with equal keys keep their directory order.
void fb_sort();

// Frees every entry of the table and empties it.
void fb_free_list();

// "%2u %3s %u": day, month name ("Jan" .. "Dec", "???" outside 1..12), year.
void fb_format_date(uint16_t date, char* out, size_t size);
// "%2u:%02u %2cm": hour modulo 12 (0 shown as 12), minute, "a" before noon,
// "p" from noon.
void fb_format_time(uint16_t time, char* out, size_t size);
// The size column: "<VOLID>" for a volume label (attribute exactly 0x08),
// "<PARENT>" for a directory (exactly 0x10) whose name is empty or begins
// with ".", "<DIR>" for another directory, else the size as "%9lu".
void fb_size_text(const DirEntry* e, char* out, size_t size);
// The listing line " %-8.8s %-3.3s %9.9s  %-13.13s%10.10s": base name,
// extension, size column, date, time.
void fb_entry_line(const DirEntry* e, char* out, size_t size);
