// The flows' working record: the disk or file entry the forms edit and the
// screens show, with the key tables of the indexes pointing into it. The
// buffers live for the whole run.
#pragma once

#include "catalog/cat_schema.h"

extern CatalogFields cat_fields;
// The 27 buffers of cat_fields in schema order, then a null pointer.
extern char* const cat_field_table[kCatFieldCount + 1];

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

// Every field buffer of cat_fields becomes the empty string.
void cat_clear_fields();
