// Index reports: the detail listing of one disk (or of every disk of a tray),
// one-line-per-disk and one-line-per-file listings in index order, and the
// selection walk that also prints mailing labels (kind kRptMailing). Lines
// are built in prn_line_buffer and sent through the printer primitives of
// prn.h. Included by the shell's menu table, the browser and the labels.
#pragma once

struct CatalogFields;
struct DbHandle;
struct IndexHandle;

constexpr int kRptDetail = 1;    // disk heading block and file lines
constexpr int kRptDisks = 2;     // one line per disk
constexpr int kRptFiles = 3;     // one line per file
constexpr int kRptMailing = 76;  // mailing labels ('L')

extern int rpt_kind;           // the kind of the report being printed
extern char rpt_title[81];     // its title, centred on its first line
extern char rpt_criteria[81];  // the typed selection, or "ALL"

// The page heading of kind 1..3 (kind 1: the heading block of the disk in
// rec). -1 when a line was not sent, else 0.
int rpt_heading(int kind, const CatalogFields& rec);
// The column heading of the file lines when print is 1: -1 on a printer
// abort, else 0.
int rpt_file_heading(int print);
// The line of rec for kind 1..3, its file comment wrapped onto a
// continuation line: -1 on a printer abort, else 0.
int rpt_line(int kind, const CatalogFields& rec);

// The listings and print-outs below read the catalogue into rec, the record
// their key tables (values) point into; rec holds the last record read when
// they return.
//
// The detail listing of the disk in rec's diskno / disktray, found through
// Idex1; a blank diskno lists every disk of the tray in Idex1 order. Each
// disk's files come from Idex1a in the order they were catalogued, and each
// disk ends with a form feed. "No match FOUND ..." when there is none.
void rpt_detail_listing(DbHandle* db, IndexHandle* idex1a, const char* const* idex1a_values,
                        IndexHandle* idex1, const char* const* idex1_values, int kind, CatalogFields* rec);
// The file lines of the disk in rec (a summary disk gets only the end line)
// and its form feed: -1 on a printer abort, else 0.
int rpt_detail_files(DbHandle* db, IndexHandle* idex1a, const char* const* idex1a_values, CatalogFields* rec);

// The listings walk idx with its key table values (pointers into rec). Entry select_field of the table is the selection field (the
// caller has put the typed text there), entry kind_field the record-kind
// field (header or rec_type), which gets kind_value ("H" or "R").
//
// rpt_listing: a typed selection prints, over the whole index, every record
// of that kind whose selection field begins with it (letter case ignored),
// or, for a tray or disk number, whose field is that number; a blank one
// runs rpt_walk.
void rpt_listing(DbHandle* db, IndexHandle* idx, const char* const* values, const char* kind_value,
                 int kind, int select_field, int kind_field, CatalogFields* rec);
// Every record of the kind (blank selection), or the records whose key is
// exactly the selection with the kind (labels by date or tray); kind
// kRptMailing prints a mailing label for each. -1 when the walk ended
// before its first entry, else 0.
int rpt_walk(DbHandle* db, IndexHandle* idx, const char* const* values, const char* kind_value,
             int kind, int select_field, int kind_field, CatalogFields* rec);
// Reads the current record of idx into rec and prints it as rpt_kind wants, with a
// form feed and a new heading first when the page is full (report kinds).
// -1 on a printer abort or a failed read, else 0.
int rpt_print_entry(DbHandle* db, IndexHandle* idx, CatalogFields* rec);
// The browser's print-out of the disk on which idx stands (its mark): the
// heading block and, for a detail disk, its files; no form feed. values is
// the browser's key table (not needed for the print-out).
// The title comes from rec as it stands (the disk on screen).
void rpt_disk_listing(DbHandle* db, IndexHandle* idx, const char* const* values,
                      IndexHandle* idex1a, const char* const* idex1a_values, CatalogFields* rec);

// Menu entries of the Reports menu; each returns 0, or -1 when cancelled.
int rpt_menu_detail();
int rpt_menu_tray();
int rpt_menu_filename();
int rpt_menu_category();
int rpt_menu_subject();
int rpt_menu_title();
