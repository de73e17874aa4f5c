// The catalogue's stored field names and its 11 index definitions: data
// only, so that tools checking a catalogue can link them without the screen.
#include "catalog/cat_schema.h"

// Holds the tables from which a new catalogue is built: the stored field names and the key fields
// of each index. cat_create hands the names to the engine, then cat_create_indexes walks the index
// definitions from first to last. Records are later read back by position, so the names must keep
// the order of cat_field_table and cat_field_sizes.
const char* const cat_field_names[kCatFieldCount + 1] = {
    "diskno",   "disktray", "disktitle", "disk_cat", "disk_sub", "datemo",    "dateda",
    "dateyr",   "volumeid", "no_files",  "no_dir",   "used",     "avail",     "filename",
    "type",     "date",     "time",      "size",     "read",     "hidden",    "system",
    "archive",  "labeldate", "comment1", "comment2", "header",   "rec_type",  nullptr,
};

// ---- indexes ---------------------------------------------------------------
namespace {

// Key parts run from the most to the least significant, and the null ends the list; cat_key_idex1
// supplies its values in this same order.
constexpr const char* kKeyIdex1[] = {"diskno", "disktray", "header", nullptr};
constexpr const char* kKeyIdex1a[] = {"diskno", "disktray", "rec_type", nullptr};
constexpr const char* kKeyIdex2[] = {"disktray", "header", nullptr};
constexpr const char* kKeyIdex3[] = {"disktitle", "header", nullptr};
constexpr const char* kKeyIdex4[] = {"filename", "rec_type", nullptr};
constexpr const char* kKeyIdex5[] = {"labeldate", "header", nullptr};
constexpr const char* kKeyIdex6[] = {"disk_cat", "header", nullptr};
constexpr const char* kKeyIdex6a[] = {"disk_cat", "rec_type", nullptr};
constexpr const char* kKeyIdex7[] = {"disk_sub", "header", nullptr};
constexpr const char* kKeyIdex7a[] = {"disk_sub", "rec_type", nullptr};
constexpr const char* kKeyIdex8[] = {"header", nullptr};

}  // namespace

// This order sets the number shown by util_index_progress, while cat_open finds the indexes by
// name.
const CatIndexDef cat_index_defs[kCatIndexCount] = {
    {"Idex1", kKeyIdex1}, {"Idex1a", kKeyIdex1a}, {"Idex6", kKeyIdex6}, {"Idex6a", kKeyIdex6a},
    {"Idex7", kKeyIdex7}, {"Idex7a", kKeyIdex7a}, {"Idex4", kKeyIdex4}, {"Idex8", kKeyIdex8},
    {"Idex2", kKeyIdex2}, {"Idex3", kKeyIdex3},   {"Idex5", kKeyIdex5},
};
