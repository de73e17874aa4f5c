// The settings kept between runs in korvil.ini (one line: data path, printer
// number, label type) in the start-up directory, and the "Set new path for
// database" dialog with the creation of missing directories. printer_no and
// label_type live with the printer control (print/prn.h).
#pragma once

#include <string>

// data_path and db_base_name are shared with the catalogue flows and live
// with them. Long start-up directories fit data_path; the dialog itself makes
// paths of at most 24 characters.
#include "catalog/cat_state.h"
// The line korvil.ini holds.
#include "catalog/cat_ini.h"

// Start-up directory + "\korvil.ini".
extern std::string ini_path;

// Answers of the path dialog: a one-letter drive and a 21-character path.
constexpr int kPathFieldWidth = 21;
extern char cfg_drive_answer[2];
extern char cfg_path_answer[kPathFieldWidth + 1];

// Forgets the start-up directory of a previous run (the next cfg_load asks
// DOS again).
void cfg_reset();
// Reads korvil.ini (creating it with the defaults when missing), applies the
// settings, selects the printer and draws the two status lines.
void cfg_load();
// Rewrites korvil.ini from data_path, printer_no and label_type.
void cfg_save();
// The "Set new path for database" entry.
void cfg_set_data_path();
// The drive and path dialog: 0 accepted, -1 cancelled.
int cfg_path_dialog();
// Enters or creates every directory along path: 0, or -1 after the message.
int cfg_make_path(const char* path);
// Enters or creates one directory: 0, or -1 after the message.
int cfg_make_dir(const char* directory);
