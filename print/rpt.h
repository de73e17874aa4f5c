// Index reports: the detail listing of one disk, one-line-per-disk and
// one-line-per-file listings in index order, and the selection walk that also
// prints mailing labels (kind kRptMailing). Lines are built in
// prn_line_buffer and sent through the printer primitives of prn.h.
#pragma once

struct DbHandle;
struct IndexHandle;

constexpr int kRptDetail = 1;    // disk heading block and file lines
constexpr int kRptDisks = 2;     // one line per disk
constexpr int kRptFiles = 3;     // one line per file
constexpr int kRptMailing = 76;  // mailing labels ('L')

extern int rpt_kind;
extern char rpt_title[81];
extern char rpt_criteria[81];

int rpt_heading(int kind);
int rpt_file_heading(int print);
int rpt_line(int kind);
void rpt_detail_listing(DbHandle* db, IndexHandle* idex8, const char* const* idex8_values,
                        IndexHandle* idex1a, const char* const* idex1a_values,
                        IndexHandle* idex1, const char* const* idex1_values, int kind);
int rpt_detail_files(DbHandle* db, IndexHandle* idex1a, const char* const* idex1a_values);
void rpt_listing(DbHandle* db, IndexHandle* idx, const char* const* values, const char* kind_value,
                 int kind, int select_field, int kind_field);
int rpt_walk(DbHandle* db, IndexHandle* idx, const char* const* values, const char* kind_value,
             int kind, int select_field, int kind_field);
int rpt_print_entry(DbHandle* db, IndexHandle* idx);
void rpt_disk_listing(DbHandle* db, IndexHandle* idx, const char* const* values,
                      IndexHandle* idex1a, const char* const* idex1a_values);

// Menu entries of the Reports menu; each returns 0, or -1 when cancelled.
int rpt_menu_detail();
int rpt_menu_tray();
int rpt_menu_filename();
int rpt_menu_category();
int rpt_menu_subject();
int rpt_menu_title();
