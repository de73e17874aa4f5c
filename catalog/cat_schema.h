// The catalogue database: its 27 text fields (CatalogFields), the two kinds
// of record, the 11 indexes, and the handles of the open catalogue. Any
// layer from catalog/ up may include it; it draws nothing. The handles are
// valid from cat_open until the flow that opened the catalogue calls
// db_close.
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
// The 11 idx_create calls in order, progress (when given) told each index's
// number before it is made. 0 / -1 (the indexes made so far stay).
using CatIndexProgress = void (*)(int index);
int cat_create_indexes(DbHandle* db, CatIndexProgress progress = nullptr);
// Makes the catalogue base whole or not at all: under a scratch name beside
// it (cat_scratch_name), with its 11 indexes (progress as for
// cat_create_indexes), then renamed into place, so a kill or power cut
// leaves either no catalogue or a complete one. No screen. 0, or -1 with
// db_errno (the scratch files are removed).
int cat_make_whole(const char* base, CatIndexProgress progress = nullptr);
// The scratch name of a catalogue being made beside base; a leftover one is
// cleared by cat_clear_half_made.
std::string cat_scratch_name(const char* base);
// Clears or finishes what a creation of base stopped half-way left: a
// scratch catalogue is put in place when it is complete and no catalogue is
// there, else removed; an empty data file standing alone (from before
// creations were whole) is removed. Leaves db_errno 0.
void cat_clear_half_made(const char* base);
// Makes the indexes missing from an open catalogue (a creation stopped
// between its index definitions). One without its index file, or open only
// to be read, is left as it is (a flow tells it when it opens it). 0, or -1
// with db_errno.
int cat_finish_indexes(DbHandle* db);
// Looks the 11 indexes up in db into out (out->cat_db := db): null when all
// are there, else the name of the first one missing. No screen.
const char* cat_lookup_indexes(DbHandle* db, CatalogHandles* out);
// True while the data file of database base is on disk (also when its file
// names cannot be made, so that nothing is created in its place).
bool cat_data_file_exists(const char* base);
// True while another program holds the catalogue's files locked.
bool cat_in_use();
// True when a file of the catalogue is there but may not be written.
bool cat_files_read_only();
// Field i (schema order) of rec.
char* cat_field_of(CatalogFields* rec, int i);
// Every field of rec becomes the empty string.
void cat_clear_record(CatalogFields* rec);
// Reads the index's current record into rec: 1, or the index state -2 / -3,
// or -1 (after the handler of cat_set_read_failed, the flows' error box, for
// a failed read).
int cat_load_record(DbHandle* db, IndexHandle* idx, CatalogFields* rec);
using CatReadFailedFn = void (*)();
void cat_set_read_failed(CatReadFailedFn fn);
// Reads the index's current record into rec: 1 loaded, 0 the record is too
// long to load (every field emptied), the index state -2 / -3, or -1;
// *read_failed (when given) tells a failed read of the record from a failure
// before it. No screen.
int cat_read_record(DbHandle* db, IndexHandle* idx, CatalogFields* rec, bool* read_failed);
// Writes rec as a new record of db: true, or false (db_errno tells why).
bool cat_write_record(DbHandle* db, CatalogFields* rec);
