// The scan filter, the summary scan and one entry's file fields.
#include "catalog/cat_scan.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalog/cat_schema.h"
#include "filebrowser/fb_dir.h"
#include "platform/dos_dir.h"
#include "screen/fld.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

Window* cat_file_window = nullptr;

namespace {

constexpr int kFileCols = 76;
constexpr int kFileRows = 6;
constexpr int kFilterWidth = 35;
constexpr int kFilterCol = 41;  // screen column of the "["
constexpr int kFilterRow = 23;

BorderStyle file_frame{0, 0, 'D', 'S'};

int file_fg() { return clr_white; }
int file_bg() { return clr_blue; }

void set(char* field, size_t size, const char* text) { std::snprintf(field, size, "%s", text); }
#define SET(f, text) set(cat_fields.f, sizeof cat_fields.f, text)

const char* yes_no(const char* flag) { return flag[0] ? "YES" : "NO "; }

// The filter's drive for the free-space query: 1 = A:; 0 (the current
// drive) when the filter names none, such as F???.*.
int filter_drive() {
  const unsigned char c = static_cast<unsigned char>(fb_path[0]);
  if (std::isalpha(c) && fb_path[1] == ':') return std::toupper(c) - 64;
  return 0;
}

}  // namespace

int cat_windows_create() {
  if (win_create(&cat_file_window, kFileCols, kFileRows) < 0) return -1;
  file_frame.fg = static_cast<int16_t>(clr_yellow);
  file_frame.bg = static_cast<int16_t>(file_bg());
  win_border(cat_file_window, &file_frame, -1, -1, -1, -1);
  win_clear(cat_file_window, nullptr, file_fg(), file_bg(), ' ');
  win_puts(cat_file_window, 1, 1, clr_yellow, file_bg(),
           "   Filename      Size       Date       Time     RDO    HID    SYS    ARC ");
  win_puts(cat_file_window, 1, 2, clr_yellow, file_bg(),
           " \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4  \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4  "
           "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4  \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4  \xC4\xC4\xC4    "
           "\xC4\xC4\xC4    \xC4\xC4\xC4    \xC4\xC4\xC4");
  return 0;
}

void cat_windows_destroy() {
  if (cat_file_window) win_destroy(&cat_file_window);
}

void cat_format_date(uint16_t packed, char* out) {
  // Two-digit year: DOS years run from 1980, so 2000 and later give 00 ...
  // instead of a third digit that would overrun the eight-character field.
  const int year = ((packed >> 9) + 80) % 100;
  std::snprintf(out, 9, "%02d/%02d/%02d", (packed >> 5) & 0x0F, packed & 0x1F, year);
}

void cat_format_time(uint16_t packed, char* out) {
  // Hour 12 shows as 00 pm: the hour is taken modulo 12.
  std::snprintf(out, 9, "%02d:%02d %cm", ((packed >> 11) & 0x1F) % 12, (packed >> 5) & 0x3F,
                packed > 0x5FFF ? 'p' : 'a');
}

void cat_get_filter() {
  std::snprintf(fb_path, sizeof fb_path, "A:\\%s", "*.*");
  msg_line("Enter FILTER ie., [C:*.EXE, F???.*, etc.]? ");
  char field[kFilterWidth + 3];
  field[0] = '[';
  std::memset(field + 1, kFldBlank, kFilterWidth);
  field[kFilterWidth + 1] = ']';
  field[kFilterWidth + 2] = '\0';
  scr_puts(kFilterCol, kFilterRow, clr_white, clr_blue, field);
  // The editor takes 1-based positions; the text starts right of the "[".
  char text[kFilterWidth + 1] = "A:\\*.*";
  fld_edit(kFilterCol + 2, kFilterRow + 1, kFilterWidth, text, kFldModeText);
  std::snprintf(fb_path, sizeof fb_path, "%s", text);
  const size_t len = std::strlen(fb_path);
  if (len && fb_path[len - 1] == '\\') std::snprintf(fb_path + len, sizeof fb_path - len, "*.*");
}

void cat_scan_summary() {
  uint32_t files = 0, dirs = 0;
  uint64_t used = 0;
  uint32_t avail = 0;
  cat_fields.volumeid[0] = '\0';

  DosDiskFree df{};
  if (dos_disk_free(filter_drive(), &df) == 0) avail = dos_free_bytes(df);

  DosFind f;
  for (int r = dos_find_first(fb_path, kDosAttrAll, &f); r == 0; r = dos_find_next(&f)) {
    used += f.size;
    if (f.attrib & kDosAttrDirectory) {
      ++dirs;
    } else if (f.attrib & kDosAttrVolume) {
      SET(volumeid, f.name);
      char date[9];
      cat_format_date(f.date, date);
      set(cat_fields.datemo, sizeof cat_fields.datemo, std::string(date, 2).c_str());
      set(cat_fields.dateda, sizeof cat_fields.dateda, std::string(date + 3, 2).c_str());
      set(cat_fields.dateyr, sizeof cat_fields.dateyr, std::string(date + 6, 2).c_str());
    } else {
      ++files;
    }
  }
  if (!cat_fields.volumeid[0]) {
    SET(volumeid, "NO LABEL");
    SET(datemo, "");
    SET(dateda, "");
    SET(dateyr, "");
  }
  // The byte count saturates rather than wrapping on a huge host directory.
  if (used > 0xFFFFFFFFu) used = 0xFFFFFFFFu;
  std::snprintf(cat_fields.used, sizeof cat_fields.used, "%lu", static_cast<unsigned long>(used));
  std::snprintf(cat_fields.avail, sizeof cat_fields.avail, "%lu", static_cast<unsigned long>(avail));
  std::snprintf(cat_fields.no_files, sizeof cat_fields.no_files, "%lu", static_cast<unsigned long>(files));
  std::snprintf(cat_fields.no_dir, sizeof cat_fields.no_dir, "%lu", static_cast<unsigned long>(dirs));
}

uint32_t cat_scan_entry(const DosFind& e) {
  char date[9], time[9];
  cat_format_date(e.date, date);
  cat_format_time(e.time, time);
  if (e.attrib & kDosAttrDirectory) {
    SET(type, "Directory");
    SET(size, "<DIR>");
  } else if (e.attrib & kDosAttrVolume) {
    SET(type, "Volume ID");
    SET(size, "<VOLID>");
  } else {
    SET(type, "File");
    std::snprintf(cat_fields.size, sizeof cat_fields.size, "%08lu", static_cast<unsigned long>(e.size));
  }
  SET(filename, e.name);
  SET(read, (e.attrib & kDosAttrReadOnly) ? "*" : "");
  SET(hidden, (e.attrib & kDosAttrHidden) ? "*" : "");
  SET(system, (e.attrib & kDosAttrSystem) ? "*" : "");
  SET(archive, (e.attrib & kDosAttrArchive) ? "*" : "");
  SET(time, time);
  SET(date, date);
  if (cat_file_window) {
    win_printf(cat_file_window, 4, 3, file_fg(), file_bg(), "%-12.12s  %8.8s  %-8.8s   %-8.8s    %3s   %3s    %3s    %3s",
               cat_fields.filename, cat_fields.size, cat_fields.date, cat_fields.time, yes_no(cat_fields.read),
               yes_no(cat_fields.hidden), yes_no(cat_fields.system), yes_no(cat_fields.archive));
  }
  return e.size;
}
