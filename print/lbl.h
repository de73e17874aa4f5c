// Label printing: the alignment test, mailing labels and the 3.5-inch and
// 5-1/4-inch diskette labels, from the catalogue or straight from the drive,
// labels for a selection by date or by tray, and backup-disk labels. Every
// byte goes out through the printer primitives of prn.h, so NOT READY and
// Esc work in every job; Esc in the NOT READY box ends the label being
// printed (nothing more of it is sent). No label sends a form feed.
// Included by the flows that print labels; it draws nothing.
#pragma once

struct CatalogFields;
struct DbHandle;
struct IndexHandle;

// Prints one label of the selected label_type for the disk record on which
// idx stands, read into rec (a mailing label needs no database: it uses rec
// as it stands, and db/idx may be null). A diskette label reads that record,
// lists its file records (read into rec as well) in the order of Idex4 and
// leaves rec holding the disk record again. 0 after a mailing label, -1
// when the printer was aborted; for a diskette label the result of the
// final reset string (0 sent, -1 printer abort or a record that could not
// be read). The job stays
// open for the caller's next label: the caller ends it (prn_end_job).
int lbl_print_catalogued(DbHandle* db, IndexHandle* idx, CatalogFields* rec);
// Diskette labels whose contents are listed from the drive (fb_path, sorted
// by name) and whose heading comes from disk; a whole job
// (the caller asks prn_ready_prompt first). The result of the final reset.
int lbl_print_35_scan(const CatalogFields& disk);
int lbl_print_525_scan(const CatalogFields& disk);
// Heading (of the diskette in disk) and trailer of the diskette labels; n is
// the label's line count.
int lbl_head_35(int n, const CatalogFields& disk);
int lbl_head_525(int n, const CatalogFields& disk);
int lbl_tail_35(int n);
int lbl_tail_525(int n);
// Rows of X's the size of the selected stock, a whole job (the caller asks
// prn_ready_prompt first); the result of the final reset.
int lbl_alignment_test();
// The backup labels of the backup form's four values (form's disktitle,
// disktray, comment1, comment2): -1 when cancelled at the ready
// prompt or the printer was not made ready, else the final reset's result.
int lbl_print_backup(const CatalogFields& form);
