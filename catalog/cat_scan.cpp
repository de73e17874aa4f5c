// The summary scan and one entry's file fields.
#include "catalog/cat_scan.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalog/cat_schema.h"
#include "catalog/fb_dir.h"
#include "platform/dos_dir.h"

namespace {

void set(char* field, size_t size, const char* text) { std::snprintf(field, size, "%s", text); }
#define SET(r, f, text) set((r)->f, sizeof (r)->f, text)

// The filter's drive for the free-space query: 1 = A:; 0 (the current
// drive) when the filter names none, such as F???.*.
int filter_drive() {
  const unsigned char c = static_cast<unsigned char>(fb_path[0]);
  // Either case works: 'c' becomes 'C', 67 - 64 = 3. An empty filter fails the letter test before
  // its second character is looked at.
  if (std::isalpha(c) && fb_path[1] == ':') return std::toupper(c) - 64;
  return 0;
}

}  // namespace

void cat_format_date(uint16_t packed, char* out) {
  // Two-digit year: DOS years run from 1980, so 2000 and later give 00 ...
  // instead of a third digit that would overrun the eight-character field.
  const int year = ((packed >> 9) + 80) % 100;
  // The month is in bits 5-8 and the day in bits 0-4. For example 22639 is year 44, month 3, day
  // 15: (44 + 80) % 100 = 24 gives "03/15/24".
  std::snprintf(out, 9, "%02d/%02d/%02d", (packed >> 5) & 0x0F, packed & 0x1F, year);
}

void cat_format_time(uint16_t packed, char* out) {
  // A twelve-hour clock: noon is 12:00 pm and midnight 12:00 am.
  const int hour = ((packed >> 11) & 0x1F) % 12;
  std::snprintf(out, 9, "%02d:%02d %cm", hour == 0 ? 12 : hour, (packed >> 5) & 0x3F, packed > 0x5FFF ? 'p' : 'a');
}

void cat_scan_summary(CatalogFields* rec) {
  uint32_t files = 0, dirs = 0;
  uint64_t used = 0;
  uint32_t avail = 0;
  rec->volumeid[0] = '\0';

  DosDiskFree df{};
  if (dos_disk_free(filter_drive(), &df) == 0) avail = dos_free_bytes(df);

  DosFind f;
  for (int r = dos_find_first(fb_path, kDosAttrAll, &f); r == 0; r = dos_find_next(&f)) {
    used += f.size;
    if (f.attrib & kDosAttrDirectory) {
      ++dirs;
    } else if (f.attrib & kDosAttrVolume) {
      SET(rec, volumeid, f.name);
      char date[9];
      cat_format_date(f.date, date);
      set(rec->datemo, sizeof rec->datemo, std::string(date, 2).c_str());
      set(rec->dateda, sizeof rec->dateda, std::string(date + 3, 2).c_str());
      set(rec->dateyr, sizeof rec->dateyr, std::string(date + 6, 2).c_str());
    } else {
      ++files;
    }
  }
  if (!rec->volumeid[0]) {
    SET(rec, volumeid, "NO LABEL");
    SET(rec, datemo, "");
    SET(rec, dateda, "");
    SET(rec, dateyr, "");
  }
  // The byte count saturates rather than wrapping on a huge host directory.
  if (used > 0xFFFFFFFFu) used = 0xFFFFFFFFu;
  std::snprintf(rec->used, sizeof rec->used, "%lu", static_cast<unsigned long>(used));
  std::snprintf(rec->avail, sizeof rec->avail, "%lu", static_cast<unsigned long>(avail));
  std::snprintf(rec->no_files, sizeof rec->no_files, "%lu", static_cast<unsigned long>(files));
  std::snprintf(rec->no_dir, sizeof rec->no_dir, "%lu", static_cast<unsigned long>(dirs));
}

uint32_t cat_scan_entry(const DosFind& e, CatalogFields* rec) {
  char date[9], time[9];
  cat_format_date(e.date, date);
  cat_format_time(e.time, time);
  if (e.attrib & kDosAttrDirectory) {
    SET(rec, type, "Directory");
    SET(rec, size, "<DIR>");
  } else if (e.attrib & kDosAttrVolume) {
    SET(rec, type, "Volume ID");
    SET(rec, size, "<VOLID>");
  } else {
    SET(rec, type, "File");
    std::snprintf(rec->size, sizeof rec->size, "%08lu", static_cast<unsigned long>(e.size));
  }
  SET(rec, filename, e.name);
  SET(rec, read, (e.attrib & kDosAttrReadOnly) ? "*" : "");
  SET(rec, hidden, (e.attrib & kDosAttrHidden) ? "*" : "");
  SET(rec, system, (e.attrib & kDosAttrSystem) ? "*" : "");
  SET(rec, archive, (e.attrib & kDosAttrArchive) ? "*" : "");
  SET(rec, time, time);
  SET(rec, date, date);
  return e.size;
}
