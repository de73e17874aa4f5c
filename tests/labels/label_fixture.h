// Shared set-up of the label tests: the catalogue fixture's temporary drive
// D: holding a small prepared catalogue, the printer captured, the printing
// status window built, and helpers that compare captured bytes with the
// expected files in tests/labels/golden/ (shown as text by prn_bytes.h).
// KORVIL_UPDATE_GOLDEN=1 in the environment rewrites the expected files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/cat_schema.h"
#include "catalog/cat_state.h"
#include "catalog/catalog_fixture.h"
#include "flows/cat_fields.h"
#include "flows/cat_open.h"
#include "flows/lbl_menu.h"
#include "flows/prn_dialogs.h"
#include "platform/printer.h"
#include "print/lbl.h"
#include "print/prn.h"
#include "support_print/prn_bytes.h"

namespace label_test {

// One disk of the prepared catalogue and its files ("NAME/" a directory).
struct DiskSpec {
  const char* diskno;
  const char* tray;
  const char* title;
  const char* category;
  const char* subject;
  const char* labeldate;
  const char* comment;
  const char* rec_type;  // "D" detail, "S" summary
  std::vector<std::string> files;
};

// Seven files (one a directory) on a 15-character title; a summary disk
// with a 16-character title; a disk too full for any label, whose names
// include a 12-character directory.
inline std::vector<DiskSpec> prepared_disks() {
  std::vector<std::string> many;
  for (int i = 1; i <= 69; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "FILE%02d.DAT", i);
    many.push_back(name);
  }
  many.push_back("LONGNAME.EXT/");
  return {
      {"1", "1", "Arcade Classics", "Games", "Arcade", "12/24/26", "Seven files and one directory", "D",
       {"PACMAN.EXE", "SAVES/", "README.TXT", "INVADERS.COM", "HISCORE.DAT", "TETRIS.EXE", "Config.sys"}},
      {"2", "1", "Accounting Tools", "Business", "Ledger", "12/25/26", "", "S", {}},
      {"3", "2", "Big Disk", "Archive", "Backup", "12/25/26", "Full to the brim", "D", many},
  };
}

// Stores the disk record and the file records of d in db.
inline void add_disk(DbHandle* db, const DiskSpec& d) {
  auto fill = [&d](const char* header, const char* rec_type) {
    cat_clear_fields();
    CatalogFields& f = cat_fields;
    std::snprintf(f.diskno, sizeof f.diskno, "%s", d.diskno);
    std::snprintf(f.disktray, sizeof f.disktray, "%s", d.tray);
    std::snprintf(f.header, sizeof f.header, "%s", header);
    std::snprintf(f.rec_type, sizeof f.rec_type, "%s", rec_type);
  };
  fill("H", d.rec_type);
  CatalogFields& f = cat_fields;
  std::snprintf(f.disktitle, sizeof f.disktitle, "%s", d.title);
  std::snprintf(f.disk_cat, sizeof f.disk_cat, "%s", d.category);
  std::snprintf(f.disk_sub, sizeof f.disk_sub, "%s", d.subject);
  std::snprintf(f.labeldate, sizeof f.labeldate, "%s", d.labeldate);
  std::snprintf(f.comment1, sizeof f.comment1, "%s", d.comment);
  std::snprintf(f.volumeid, sizeof f.volumeid, "VOL%s", d.diskno);
  std::snprintf(f.no_files, sizeof f.no_files, "%zu", d.files.size());
  std::snprintf(f.no_dir, sizeof f.no_dir, "0");
  std::snprintf(f.used, sizeof f.used, "%d", 1000 * std::atoi(d.diskno));
  std::snprintf(f.avail, sizeof f.avail, "362496");
  ASSERT_TRUE(cat_add_record(db));
  for (const std::string& file : d.files) {
    fill("", "R");
    const bool dir = file.back() == '/';
    std::snprintf(f.filename, sizeof f.filename, "%s", file.substr(0, file.size() - (dir ? 1 : 0)).c_str());
    std::snprintf(f.type, sizeof f.type, "%s", dir ? "Directory" : "File");
    std::snprintf(f.size, sizeof f.size, "%s", dir ? "<DIR>" : "00001234");
    ASSERT_TRUE(cat_add_record(db));
  }
}

class LabelTest : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    plat_prn_capture(true);
    prn_set_select_hook(nullptr);
    ASSERT_GT(prn_create_status_window(), 0);
    ASSERT_EQ(cat_create(), 0);
    ASSERT_EQ(cat_open(), 0);
    for (const DiskSpec& d : prepared_disks()) add_disk(cat_handles.cat_db, d);
    std::snprintf(today_date, sizeof today_date, "12/25/26");
  }
  void TearDown() override {
    if (cat_handles.cat_db) db_close(cat_handles.cat_db);
    cat_handles = CatalogHandles{};
    win_destroy(&prn_status_window);
    bkp_destroy_window();
    plat_prn_capture(false);
    CatalogTest::TearDown();
  }

  // Stands Idex1 on the disk record of diskno/tray and reads it, as the
  // walks do before a label.
  static void stand_on(const char* diskno, const char* tray) {
    cat_clear_fields();
    std::snprintf(cat_fields.diskno, sizeof cat_fields.diskno, "%s", diskno);
    std::snprintf(cat_fields.disktray, sizeof cat_fields.disktray, "%s", tray);
    std::snprintf(cat_fields.header, sizeof cat_fields.header, "H");
    ASSERT_EQ(idx_find(cat_handles.cat_db, cat_handles.idex1, cat_key_idex1), kFoundExact);
    ASSERT_EQ(cat_load_record(cat_handles.cat_db, cat_handles.idex1, &cat_fields), 1);
  }

  // Takes the captured bytes and starts capturing afresh.
  static std::string take_bytes() {
    std::string b = plat_prn_captured();
    plat_prn_capture(true);
    return b;
  }
};

inline std::string golden_path(const std::string& name) {
  return std::string(KORVIL_SOURCE_DIR) + "/tests/labels/golden/" + name + ".txt";
}

// The captured bytes, shown, equal the expected file (or rewrite it).
inline void expect_golden(const std::string& name, const std::string& bytes) {
  const std::string shown = prn_bytes::to_text(bytes);
  const std::string path = golden_path(name);
  if (const char* u = std::getenv("KORVIL_UPDATE_GOLDEN"); u && *u == '1') {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << shown;
    return;
  }
  const std::string expected = prn_bytes::read_text(path);
  ASSERT_FALSE(expected.empty()) << "no expected file " << path;
  EXPECT_EQ(prn_bytes::first_difference(expected, shown), "") << "printer bytes differ from " << path;
}

// Printed lines of a stream: CR LF pairs.
inline int line_count(const std::string& bytes) {
  int n = 0;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) n += bytes[i] == 13 && bytes[i + 1] == 10;
  return n;
}

// The text of each printed line with every control string taken out
// (an ESC and the byte after it, other bytes below 32, and the NULs).
inline std::vector<std::string> text_lines(const std::string& bytes) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 27) {
      // ESC and its letter; the reset of printer 3 of the table is ESC SUB "I".
      i += (i + 1 < bytes.size() && bytes[i + 1] == 26) ? size_t{2} : size_t{1};
      continue;
    }
    if (c == 10) out.emplace_back();
    if (c >= 32) out.back() += static_cast<char>(c);
  }
  return out;
}

}  // namespace label_test
