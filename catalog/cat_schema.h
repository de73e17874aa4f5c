// The catalogue database: its 27 text fields (one global working record,
// CatalogFields, shared by every form, scan, label and report), the two kinds
// of record, the 11 indexes with their key tables, and the handles of the
// open catalogue. Any catalogue, browse or print flow may include it. The
// buffers live for the whole run; the handles are valid from cat_open until
// the flow that opened the catalogue calls db_close.
#pragma once

#include <string>

#include "db/db.h"

inline constexpr int kCatFieldCount = 27;

// Field capacities: the longest value written or typed plus the terminator;
// used, avail and size (and the counts) take any 32-bit decimal.
inline constexpr int kCatNumberSize = 12;

// The working record, in schema order. Empty string = no value.
struct CatalogFields {
  char diskno[4];         // disk number, digits (entered)
  char disktray[4];       // tray number, digits (entered)
  char disktitle[31];     // diskette title
  char disk_cat[16];      // category
  char disk_sub[16];      // subject
  char datemo[3];         // volume label's date: month MM, empty without label
  char dateda[3];         // day DD
  char dateyr[3];         // year YY
  char volumeid[13];      // volume label, or "NO LABEL"
  char no_files[kCatNumberSize];  // plain files read ("%d")
  char no_dir[kCatNumberSize];    // directory entries read ("%d")
  char used[kCatNumberSize];      // bytes used ("%ld")
  char avail[kCatNumberSize];     // bytes free on the diskette ("%ld")
  char filename[13];      // entry name as DOS reports it
  char type[10];          // "File", "Directory" or "Volume ID"
  char date[9];           // MM/DD/YY
  char time[9];           // HH:MM am/pm, hour modulo 12
  char size[kCatNumberSize];      // "%8.8ld", "<DIR>" or "<VOLID>"
  char read[2];           // "*" when read-only
  char hidden[2];         // "*" when hidden
  char system[2];         // "*" when system
  char archive[2];        // "*" when the archive bit is set
  char labeldate[9];      // date of cataloguing, MM/DD/YY
  char comment1[56];      // label comment
  char comment2[56];      // comment of one file
  char header[2];         // "H" on a header record, empty on a file record
  char rec_type[2];       // "S" / "D" on a header record, "R" on a file record
};

extern CatalogFields cat_fields;
// The 27 buffers in schema order, then a null pointer.
extern char* const cat_field_table[kCatFieldCount + 1];
// The capacity of each buffer, in schema order.
extern const int cat_field_sizes[kCatFieldCount];
// The 27 field names as stored, then a null pointer.
extern const char* const cat_field_names[kCatFieldCount + 1];

// Record kinds.
inline constexpr const char* kCatHeaderMark = "H";
inline constexpr const char* kCatRecSummary = "S";
inline constexpr const char* kCatRecDetail = "D";
inline constexpr const char* kCatRecFile = "R";

// ---- indexes ---------------------------------------------------------------
inline constexpr int kCatIndexCount = 11;

// One index: its name and key field names (null-terminated).
struct CatIndexDef {
  const char* name;
  const char* const* fields;
};
// The indexes in the order cat_create_indexes makes them.
extern const CatIndexDef cat_index_defs[kCatIndexCount];

// Key tables: pointers into cat_fields in key order, null-terminated. The
// four-entry tables carry a second pair for the same field with rec_type.
extern const char* const cat_key_idex1[];   // diskno, disktray, header
extern const char* const cat_key_idex1a[];  // diskno, disktray, rec_type
extern const char* const cat_key_idex2[];   // disktray, header, disktray, rec_type
extern const char* const cat_key_idex3[];   // disktitle, header, disktitle, rec_type
extern const char* const cat_key_idex4[];   // filename, rec_type
extern const char* const cat_key_idex5[];   // labeldate, header
extern const char* const cat_key_idex6[];   // disk_cat, header, disk_cat, rec_type
extern const char* const cat_key_idex7[];   // disk_sub, header, disk_sub, rec_type
extern const char* const cat_key_idex8[];   // header

// The open catalogue: cat_db is null when none is open.
struct CatalogHandles {
  DbHandle* cat_db;
  IndexHandle* idex1;
  IndexHandle* idex1a;
  IndexHandle* idex2;
  IndexHandle* idex3;
  IndexHandle* idex4;
  IndexHandle* idex5;
  IndexHandle* idex6;
  IndexHandle* idex6a;
  IndexHandle* idex7;
  IndexHandle* idex7a;
  IndexHandle* idex8;
};
extern CatalogHandles cat_handles;

// ---- operations --------------------------------------------------------------
// Makes the directories of data_path (unless it is a bare drive such as B:),
// the database and its 11 indexes. 0, or -1 after the error box when any
// step failed, its close included; the files of a failed creation are
// removed again.
int cat_create();
// Makes the catalogue base whole or not at all: under a scratch name beside
// it (cat_scratch_name), with its 11 indexes, then renamed into place, so a
// kill or power cut leaves either no catalogue or a complete one. No
// screen. 0, or -1 with db_errno (the scratch files are removed).
int cat_make_whole(const char* base);
// The scratch name of a catalogue being made beside base; a leftover one is
// cleared by cat_check_database.
std::string cat_scratch_name(const char* base);
// The 11 idx_create calls in order, "Making Index %i" before each. 0 / -1
// (the indexes made so far stay).
int cat_create_indexes(DbHandle* db);
// Opens db_base_name into cat_handles and looks up the 11 indexes. 0, or -1
// after the error box (the database is then closed again).
int cat_open();
// Looks the 11 indexes up in db into out (out->cat_db := db): null when all
// are there, else the name of the first one missing. No screen.
const char* cat_lookup_indexes(DbHandle* db, CatalogHandles* out);
// 0 when the catalogue opens (it is closed again at once); otherwise the
// error box and the offer to create it, whose result is returned. What a
// creation stopped half-way left is cleared first (the scratch files, an
// empty data file), and indexes missing from a catalogue that opens are
// made, so a half-made catalogue never keeps a new one from being made.
int cat_check_database();
// The dialog that offers to create a missing catalogue: 0 created, -1
// refused, failed or no window.
int cat_offer_create();
// True while the data file of database base is on disk (also when its file
// names cannot be made, so that nothing is created in its place).
bool cat_data_file_exists(const char* base);
// True while another program holds the catalogue's files locked.
bool cat_in_use();
// Every field buffer becomes the empty string.
void cat_clear_fields();
// Reads the index's current record into cat_fields: 1, or the index state
// -2 / -3, or -1 (after the error box for a failed read).
int cat_load_record(DbHandle* db, IndexHandle* idx);
// The same without the screen: 1 loaded, 0 the record is too long to load
// (every field emptied), the index state -2 / -3, or -1; *read_failed (when
// given) tells a failed read of the record from a failure before it.
int cat_read_record(DbHandle* db, IndexHandle* idx, bool* read_failed);
// Writes cat_fields as a new record of db; false after the error box.
bool cat_add_record(DbHandle* db);
