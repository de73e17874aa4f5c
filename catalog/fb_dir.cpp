/*
 * Turns DOS search patterns into a sorted listing and renders its entries as fixed-width text.
 * fb_read_dir empties the table, takes the sort options, then passes each pattern through
 * fb_normalize_path to fb_collect, which calls fb_next_entry until the search ends or a limit is
 * met; fb_sort then orders the result. The table, its counters and the one running search are
 * globals, so two searches cannot be interleaved: asking for another pattern closes the first. The
 * formatting functions at the end work from an entry or packed value alone and leave the globals
 * untouched.
 */
#include "catalog/fb_dir.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/dos_dir.h"
#include "platform/dos_path.h"
#include "platform/notice.h"

DirEntry* fb_entry_table[kFbTableSize];
int fb_entry_count = 0;
int fb_file_count = 0;
int fb_dir_count = 0;
uint32_t fb_total_bytes = 0;
int fb_display = 0;
char fb_path[kFbPathSize] = "A:\\*.*";
FbCompare fb_compare = fb_compare_name;

namespace {

// The search fb_next_entry continues: its pattern (kept whole, so a long
// pattern is never mistaken for a new one) and the platform's find record.
bool g_searching = false;
std::string g_pattern;
DosFind g_find;

// Signed byte order, as the names were always compared.
int signed_after(const char* a, const char* b) {
  // Bytes from 0x80 up count as negative, so they sort before ASCII letters and even before the
  // terminator: "AB" comes after "AB\x80", because 0 is greater than -128.
  for (;; ++a, ++b) {
    signed char ca = static_cast<signed char>(*a);
    signed char cb = static_cast<signed char>(*b);
    if (ca != cb) return ca > cb ? 1 : 0;
    if (ca == 0) return 0;
  }
}

bool has_wildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

void set_fb_path(const std::string& s) {
  std::snprintf(fb_path, sizeof fb_path, "%s", s.c_str());
}

// Collects the entries of one pattern; false when the table is full (or no
// memory is left), which ends the whole read.
bool fb_collect(const std::string& pattern) {
  // Stays true when the pattern simply runs out of entries, so the caller goes on to its next
  // pattern.
  bool more = true;
  for (;;) {
    DirEntry* e = new (std::nothrow) DirEntry{};
    if (!e) {
      plat_notice("OUT OF MEMORY ... Press any key");
      more = false;
      break;
    }
    if (fb_next_entry(pattern.c_str(), kDosAttrAll, e) != 0) {
      delete e;
      break;
    }
    // The whole attribute byte is compared, so a directory with a further bit set, such as 0x12,
    // is counted with the files and its size is added to the total.
    if (e->attrib == kDosAttrDirectory) {
      // With 49 directories held, 49 + 1 reaches the limit of 50: the entry just fetched is
      // dropped and the read ends.
      if (fb_dir_count + 1 >= kFbMaxDirs + 1) {
        delete e;
        more = false;
        break;
      }
      ++fb_dir_count;
    } else {
      if (fb_file_count + 1 >= kFbMaxFiles + 1) {
        delete e;
        more = false;
        break;
      }
      ++fb_file_count;
      // A 32-bit total that stops at its largest value rather than wrapping.
      uint32_t sum = fb_total_bytes + e->size;
      // An unsigned sum that wrapped is smaller than the old total: 0xFFFFFFF0 + 0x20 gives 0x10,
      // so the total is pinned at 0xFFFFFFFF.
      fb_total_bytes = sum < fb_total_bytes ? 0xFFFFFFFFu : sum;
    }
    // The two limits above keep the count at 560 or less, which leaves the last slot for the null
    // pointer.
    fb_entry_table[fb_entry_count++] = e;
  }
  fb_entry_table[fb_entry_count] = nullptr;
  return more;
}

}  // namespace

// These comparisons answer 0 for both "before" and "equal", so they suit fb_sort but not a routine
// that expects a three-way result.
int fb_compare_name(const DirEntry* a, const DirEntry* b) { return signed_after(a->name, b->name); }
int fb_compare_ext(const DirEntry* a, const DirEntry* b) { return signed_after(a->ext, b->ext); }
int fb_compare_size(const DirEntry* a, const DirEntry* b) { return a->size > b->size ? 1 : 0; }
int fb_compare_date(const DirEntry* a, const DirEntry* b) { return a->date > b->date ? 1 : 0; }
int fb_compare_time(const DirEntry* a, const DirEntry* b) { return a->time > b->time ? 1 : 0; }

void fb_end_search() {
  if (g_searching) dos_find_close(&g_find);
  g_searching = false;
  g_pattern.clear();
}

int fb_next_entry(const char* pattern, int attr_mask, DirEntry* dest) {
  int rc;
  if (!g_searching || g_pattern != pattern) {
    // Must come before the new pattern is stored, since it closes the old find record and clears
    // g_pattern.
    fb_end_search();
    g_pattern = pattern;
    g_searching = true;
    rc = dos_find_first(g_pattern, attr_mask, &g_find);
  } else {
    rc = dos_find_next(&g_find);
  }
  // Any failure ends the search as exhaustion does, and the state is dropped, so another call with
  // the same pattern begins again at the first entry.
  if (rc != 0) {
    fb_end_search();
    return 1;
  }
  std::memset(dest, 0, sizeof *dest);
  dest->attrib = g_find.attrib;
  dest->time = g_find.time;
  dest->date = g_find.date;
  dest->size = g_find.size;
  std::memcpy(dest->name, g_find.name, sizeof dest->name);
  dest->name[sizeof dest->name - 1] = 0;
  if (pattern[0] && pattern[1] == ':')
    dest->drive = static_cast<char>(std::toupper(static_cast<unsigned char>(pattern[0])));
  else
    dest->drive = static_cast<char>('A' + dos_get_drive());
  // The base is cut at the last dot while name stays whole: "README.TXT" gives "README" and "TXT",
  // and ".." gives "." with an empty extension.
  std::memcpy(dest->base, dest->name, sizeof dest->base);
  if (char* dot = std::strrchr(dest->base, '.')) {
    std::snprintf(dest->ext, sizeof dest->ext, "%s", dot + 1);
    *dot = 0;
  }
  return 0;
}

std::string fb_normalize_path(const std::string& pattern) {
  std::string out = pattern;
  if (pattern.size() == 2 && pattern[1] == ':') {
    out += "\\*.*";
  } else if (!has_wildcards(pattern)) {
    bool complete = !pattern.empty() && pattern.back() == '\\';
    if (!complete) {
      // Only names of files are found with these bits; a directory is not.
      DosFind f;
      // Uses a find record of its own, so a search that fb_next_entry has under way is not
      // disturbed.
      complete = dos_find_first(pattern, kDosAttrHidden | kDosAttrSystem, &f) != 0;
      dos_find_close(&f);
    }
    if (complete) {
      if (!out.empty() && out.back() != '\\') out += '\\';
      out += "*.*";
    }
  }
  if (out != pattern) set_fb_path(out);
  return out;
}

void fb_read_dir(int argc, const char* const* argv, int display) {
  // A listing nobody freed (the diskette labels read one and leave it) would
  // otherwise be lost when the table is refilled.
  fb_free_list();
  fb_file_count = 0;
  fb_dir_count = 0;
  fb_total_bytes = 0;
  fb_display = display;
  fb_entry_table[0] = nullptr;

  // Options are all taken in before any reading, so one placed after a pattern still counts; the
  // last recognised letter wins, as in "/SD", which sorts by date.
  bool any_pattern = false;
  for (int i = 0; i < argc; ++i) {
    if (argv[i][0] != '/') {
      any_pattern = true;
      continue;
    }
    for (const char* p = argv[i] + 1; *p; ++p) {
      switch (std::toupper(static_cast<unsigned char>(*p))) {
        case 'F': fb_compare = fb_compare_name; break;
        case 'E': fb_compare = fb_compare_ext; break;
        case 'S': fb_compare = fb_compare_size; break;
        case 'D': fb_compare = fb_compare_date; break;
        case 'T': fb_compare = fb_compare_time; break;
        default: break;
      }
    }
  }

  // Every read starts its searches afresh: a read that stopped at a limit
  // leaves its search unfinished, and re-reading the same path must not
  // continue it.
  fb_end_search();
  if (!any_pattern) {
    fb_collect(fb_normalize_path("*.*"));
  } else {
    for (int i = 0; i < argc; ++i) {
      if (argv[i][0] == '/') continue;
      if (!fb_collect(fb_normalize_path(argv[i]))) break;
    }
  }
  fb_end_search();
  fb_sort();
}

void fb_sort() {
  int n = fb_entry_count;
  // Each pass carries the entry that sorts last to position last, so the next pass can stop one
  // short. A pass without a swap proves the order and ends the sort early.
  for (int last = n - 1; last > 0; --last) {
    bool swapped = false;
    for (int i = 0; i < last; ++i) {
      if (fb_compare(fb_entry_table[i], fb_entry_table[i + 1]) == 1) {
        DirEntry* t = fb_entry_table[i];
        fb_entry_table[i] = fb_entry_table[i + 1];
        fb_entry_table[i + 1] = t;
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

void fb_free_list() {
  // Pointers to entries that a caller kept from the table dangle after this.
  for (int i = 0; i < fb_entry_count; ++i) {
    delete fb_entry_table[i];
    fb_entry_table[i] = nullptr;
  }
  fb_entry_count = 0;
  fb_entry_table[0] = nullptr;
}

void fb_format_date(uint16_t date, char* out, size_t size) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Day is bits 0-4, month bits 5-8, year bits 9-15: 8089 gives 25, 12 and 15 + 1980, shown as "25
  // Dec 1995".
  unsigned day = date & 31;
  unsigned month = (date >> 5) & 15;
  unsigned year = (date >> 9) + 1980;
  const char* name = month >= 1 && month <= 12 ? kMonths[month - 1] : "???";
  std::snprintf(out, size, "%2u %3s %u", day, name, year);
}

void fb_format_time(uint16_t time, char* out, size_t size) {
  // 26784 gives hour 13 and minute 5, shown as " 1:05  pm"; the seconds in the low five bits are
  // not shown.
  unsigned hour = time >> 11;
  unsigned minute = (time >> 5) & 63;
  unsigned h12 = hour % 12 == 0 ? 12 : hour % 12;
  std::snprintf(out, size, "%2u:%02u %2cm", h12, minute, hour < 12 ? 'a' : 'p');
}

void fb_size_text(const DirEntry* e, char* out, size_t size) {
  if (e->attrib == kDosAttrVolume)
    std::snprintf(out, size, "<VOLID>");
  else if (e->attrib == kDosAttrDirectory)
    std::snprintf(out, size, "%s", e->name[0] == 0 || e->name[0] == '.' ? "<PARENT>" : "<DIR>");
  else
    std::snprintf(out, size, "%9lu", static_cast<unsigned long>(e->size));
}

void fb_entry_line(const DirEntry* e, char* out, size_t size) {
  char sz[kFbSizeText];
  char date[kFbDateText];
  char time[kFbTimeText];
  fb_size_text(e, sz, sizeof sz);
  fb_format_date(e->date, date, sizeof date);
  fb_format_time(e->time, time, sizeof time);
  // Widths and precisions match, so each column both pads and cuts, and the line is 48 characters
  // whatever the entry holds, within kFbLineText.
  std::snprintf(out, size, " %-8.8s %-3.3s %9.9s  %-13.13s%10.10s", e->base, e->ext, sz, date, time);
}
