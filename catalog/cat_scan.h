// Reading a diskette's directory into a catalogue record: the summary scan
// that fills the header fields, and the conversion of one directory entry
// into the file fields. No screen; the cataloguing flow shows the entries
// (flows/cat_scan_screen.h), the label printing and korvil-batch use it too.
#pragma once

#include <cstdint>

struct DosFind;
struct CatalogFields;

// Lists fb_path's entries (never descending) and fills rec's volumeid, its
// date (datemo, dateda, dateyr), no_files, no_dir, used and avail.
void cat_scan_summary(CatalogFields* rec);
// Fills rec's file fields from one entry. Returns the entry's size.
uint32_t cat_scan_entry(const DosFind& entry, CatalogFields* rec);

// A packed DOS date as MM/DD/YY and a packed time as "HH:MM am" on a
// twelve-hour clock (12:30 pm, 12:05 am), into buffers of at least 9
// characters.
void cat_format_date(uint16_t packed, char* out);
void cat_format_time(uint16_t packed, char* out);
