// The companion database beside the catalogue (KORVILX.DB and KORVILX.IDX in
// the data directory), made with the same engine: what a diskette holds below
// its root directory and inside its archives (deep entries), and the image
// file each diskette was read from (image entries). KORVIL.DB and KORVIL.IDX
// are never changed by it. A diskette's companion records go with its
// catalogue entry: the callers store and delete both in one transaction. A
// catalogue without a companion works as before; the companion is made by
// the first deep store. No screen: callers report failures (db_errno).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/db.h"

inline constexpr int kDeepFieldCount = 13;
// Field names in schema order, then a null pointer.
extern const char* const deep_field_names[kDeepFieldCount + 1];
enum DeepField {
  kDeepDiskno, kDeepDisktray, kDeepKind, kDeepPath, kDeepName, kDeepType, kDeepSize,
  kDeepDate, kDeepTime, kDeepAttrib, kDeepCsize, kDeepSha256, kDeepNote,
};
// Record kinds (field kind).
inline constexpr const char* kDeepKindEntry = "E";
inline constexpr const char* kDeepKindImage = "I";

inline constexpr int kDeepIndexCount = 2;
struct DeepIndexDef {
  const char* name;
  const char* const* fields;
};
// Xdex1: diskno, disktray, kind (a diskette's records); Xdex2: name, kind.
extern const DeepIndexDef deep_index_defs[kDeepIndexCount];

// One file or directory below the root or inside an archive.
struct DeepEntry {
  std::string path;       // inside the diskette: "\DOCS\README.TXT", "\GAMES.ZIP:src/main.c"
  std::string name;       // the last part of the path
  bool directory = false;
  uint64_t size = 0;
  uint16_t date = 0, time = 0;  // packed DOS date and time
  uint8_t attrib = 0;           // DOS attribute bits
  int64_t csize = -1;           // compressed size of an archive member, -1 unknown
  std::string note;             // "archive damaged", "archive kind not readable", ...
};

// The image a diskette was read from.
struct DeepImage {
  std::string path;  // absolute Linux path
  uint64_t size = 0;
  std::string sha256;
};

// One companion record read back, every field as text.
struct DeepRecord {
  std::string f[kDeepFieldCount];
  const std::string& operator[](int i) const { return f[i]; }
  bool is_image() const { return f[kDeepKind] == kDeepKindImage; }
};

// The open companion.
struct DeepDb {
  DbHandle* db = nullptr;
  IndexHandle* by_disk = nullptr;  // Xdex1
  IndexHandle* by_name = nullptr;  // Xdex2
};

// The companion's engine name for a catalogue base name ("...\korvil" ->
// "...\korvilx"), and its rebuild scratch name ("...\korvilx1").
std::string deep_base_for(const std::string& catalogue_base);
std::string deep_scratch_for(const std::string& catalogue_base);
// The companion of db_base_name.
std::string deep_base_name();

// How the companion is opened: to read (nothing on disk is changed), to
// write (a rebuild stopped half-way is finished first: a lone complete
// scratch copy takes the name, a scratch copy beside the companion goes), or
// to write and make it when it is not there.
enum DeepOpenMode { kDeepRead = 0, kDeepWrite = 1, kDeepCreate = 2 };
// True when the companion's data file is there (finishing a stopped rebuild
// as kDeepWrite does when repair is true).
bool deep_exists(const std::string& base, bool repair);
// Opens the companion: 1 open, 0 there is none (and mode is not
// kDeepCreate), -1 failed (db_errno; a companion without its two indexes
// is code 8).
int deep_open(const std::string& base, int mode, DeepDb* out);
int deep_close(DeepDb* d);
// Defines the two indexes on a fresh index file: 0 / -1.
int deep_create_indexes(DbHandle* db);

// Removes every record of one diskette: the count removed, or -1.
long deep_delete_disk(DeepDb* d, const char* diskno, const char* disktray);
// Stores one diskette's entries (and its image, when given): 0, or -1 at the
// first failed add.
int deep_store(DeepDb* d, const char* diskno, const char* disktray, const std::vector<DeepEntry>& entries,
               const DeepImage* image);
// Reads the record idx stands on: true, or false (damaged or unreadable).
bool deep_read(DeepDb* d, IndexHandle* idx, DeepRecord* out);
// The image entry of a diskette: 1 found, 0 none, -1 error.
int deep_find_image(DeepDb* d, const char* diskno, const char* disktray, DeepRecord* out);

// Attributes as letters ("RHSA", directory "D") and back.
std::string deep_attrib_text(uint8_t attrib);
