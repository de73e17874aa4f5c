// The working record and the key tables that point into it.
#include "flows/cat_fields.h"

CatalogFields cat_fields;

#define CAT_FIELD(f) cat_fields.f
// The order has to stay that of the schema, since a position here stands for a field; the extra
// place holds the closing null.
char* const cat_field_table[kCatFieldCount + 1] = {
    CAT_FIELD(diskno),   CAT_FIELD(disktray),  CAT_FIELD(disktitle), CAT_FIELD(disk_cat), CAT_FIELD(disk_sub),
    CAT_FIELD(datemo),   CAT_FIELD(dateda),    CAT_FIELD(dateyr),    CAT_FIELD(volumeid), CAT_FIELD(no_files),
    CAT_FIELD(no_dir),   CAT_FIELD(used),      CAT_FIELD(avail),     CAT_FIELD(filename), CAT_FIELD(type),
    CAT_FIELD(date),     CAT_FIELD(time),      CAT_FIELD(size),      CAT_FIELD(read),     CAT_FIELD(hidden),
    CAT_FIELD(system),   CAT_FIELD(archive),   CAT_FIELD(labeldate), CAT_FIELD(comment1), CAT_FIELD(comment2),
    CAT_FIELD(header),   CAT_FIELD(rec_type),  nullptr,
};
#undef CAT_FIELD

// The key tables hold addresses, not text: a key is whatever the buffers contain when it is read,
// so the fields must be filled before a search or a store.
const char* const cat_key_idex1[] = {cat_fields.diskno, cat_fields.disktray, cat_fields.header, nullptr};
// The file records of one diskette share disk, tray and rec_type, so they all have the same key
// here.
const char* const cat_key_idex1a[] = {cat_fields.diskno, cat_fields.disktray, cat_fields.rec_type, nullptr};
// A detail run empties header after the header record, so its file records differ from that record
// in both header and rec_type.
const char* const cat_key_idex2[] = {cat_fields.disktray, cat_fields.header, cat_fields.disktray,
                                     cat_fields.rec_type, nullptr};
const char* const cat_key_idex3[] = {cat_fields.disktitle, cat_fields.header, cat_fields.disktitle,
                                     cat_fields.rec_type, nullptr};
const char* const cat_key_idex4[] = {cat_fields.filename, cat_fields.rec_type, nullptr};
const char* const cat_key_idex5[] = {cat_fields.labeldate, cat_fields.header, nullptr};
const char* const cat_key_idex6[] = {cat_fields.disk_cat, cat_fields.header, cat_fields.disk_cat,
                                     cat_fields.rec_type, nullptr};
const char* const cat_key_idex7[] = {cat_fields.disk_sub, cat_fields.header, cat_fields.disk_sub,
                                     cat_fields.rec_type, nullptr};
const char* const cat_key_idex8[] = {cat_fields.header, nullptr};

// The buffers are emptied in place, so the pointers in the tables above stay valid.
void cat_clear_fields() { cat_clear_record(&cat_fields); }
