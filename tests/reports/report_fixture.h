// Set-up of the report tests: the whole program on the headless platform
// (app_test::AppFixture) over a small catalogue built through the catalogue
// API in C:\ before the run, the printer captured, and the captured bytes
// compared as text with the expected files in tests/reports/golden/.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "catalog/cat_schema.h"
#include "catalog/cat_state.h"
#include "db/db.h"
#include "flows/cat_fields.h"
#include "flows/cat_open.h"
#include "platform/printer.h"
#include "support_print/prn_bytes.h"

namespace rpt_test {

// One file record of a detail-catalogued disk.
struct FileSpec {
  const char* filename;
  const char* type;  // "File", "Directory" or "Volume ID"
  const char* date;
  const char* size;
  const char* comment2;
};

// One disk: its header record and, for rec_type "D", its file records.
struct DiskSpec {
  const char* diskno;
  const char* disktray;
  const char* disktitle;
  const char* disk_cat;
  const char* disk_sub;
  const char* volumeid;
  const char* created;  // "MMDDYY" or "" (no volume label)
  const char* no_files;
  const char* no_dir;
  const char* used;
  const char* avail;
  const char* labeldate;
  const char* comment1;
  const char* rec_type;
  std::vector<FileSpec> files;
};

inline void put(char* field, size_t size, const char* text) { std::snprintf(field, size, "%s", text); }
#define RPT_PUT(name, text) put(cat_fields.name, sizeof cat_fields.name, text)

// Writes the disks as catalogue records of the open catalogue.
inline void add_disks(const std::vector<DiskSpec>& disks) {
  for (const DiskSpec& d : disks) {
    cat_clear_fields();
    RPT_PUT(diskno, d.diskno);
    RPT_PUT(disktray, d.disktray);
    RPT_PUT(disktitle, d.disktitle);
    RPT_PUT(disk_cat, d.disk_cat);
    RPT_PUT(disk_sub, d.disk_sub);
    RPT_PUT(volumeid, d.volumeid);
    const std::string created = d.created;
    if (created.size() == 6) {
      RPT_PUT(datemo, created.substr(0, 2).c_str());
      RPT_PUT(dateda, created.substr(2, 2).c_str());
      RPT_PUT(dateyr, created.substr(4, 2).c_str());
    }
    RPT_PUT(no_files, d.no_files);
    RPT_PUT(no_dir, d.no_dir);
    RPT_PUT(used, d.used);
    RPT_PUT(avail, d.avail);
    RPT_PUT(labeldate, d.labeldate);
    RPT_PUT(comment1, d.comment1);
    RPT_PUT(header, "H");
    RPT_PUT(rec_type, d.rec_type);
    ASSERT_TRUE(cat_add_record(cat_handles.cat_db));
    for (const FileSpec& f : d.files) {
      cat_clear_fields();
      RPT_PUT(diskno, d.diskno);
      RPT_PUT(disktray, d.disktray);
      RPT_PUT(filename, f.filename);
      RPT_PUT(type, f.type);
      RPT_PUT(date, f.date);
      RPT_PUT(size, f.size);
      RPT_PUT(comment2, f.comment2);
      RPT_PUT(rec_type, "R");
      ASSERT_TRUE(cat_add_record(cat_handles.cat_db));
    }
  }
}
#undef RPT_PUT

// A comment of exactly 50 characters.
inline constexpr const char* kComment50 = "Read this first: how to set up and play every game";
static_assert(std::char_traits<char>::length(kComment50) == 50);

// The catalogue most tests print: two trays of detail and summary disks
// whose categories begin with GA in several letter cases, and one more.
inline std::vector<DiskSpec> small_catalogue() {
  return {
      {"1", "1", "Games Disk One", "Games", "Arcade", "GAMES1", "030491", "2", "1", "123456", "234567", "12/20/26",
       "First games disk", "D",
       {{"GAMES1", "Volume ID", "03/04/91", "<VOLID>", ""},
        {"PACMAN.EXE", "File", "01/02/91", "00045678", ""},
        {"README.TXT", "File", "02/03/91", "00001234", kComment50},
        {"SAVES", "Directory", "03/04/91", "<DIR>", "Saved games"}}},
      {"2", "1", "Spreadsheets", "Business", "Office", "NO LABEL", "", "5", "0", "300000", "60000", "12/21/26", "",
       "S", {}},
      {"3", "2", "More games", "GAMES", "Puzzle", "PUZZLE", "050692", "1", "0", "1000", "359000", "12/21/26",
       "Puzzles and word games", "D", {{"TETRIS.COM", "File", "05/06/92", "00020000", "Falling blocks"}}},
      {"4", "2", "Picture Gallery", "Gallery", "Art", "ART", "070893", "9", "2", "700000", "30000", "12/22/26",
       "Clip art", "S", {}},
      {"5", "3", "Paint tools", "Graphics", "Art", "PAINT", "080994", "3", "0", "90000", "270000", "12/22/26", "",
       "S", {}},
  };
}

class ReportTest : public app_test::AppFixture {
 protected:
  // Creates the catalogue in C:\ (the data path of a new korvil.ini) with
  // the given disks; the engine is stopped again, as the program starts it.
  void make_catalogue(const std::vector<DiskSpec>& disks) {
    cat_set_data_path("C:");
    ASSERT_EQ(db_init(22, 512), 1);
    ASSERT_EQ(cat_create(), 0);
    ASSERT_EQ(cat_open(), 0);
    add_disks(disks);
    db_close(cat_handles.cat_db);
    cat_handles = CatalogHandles{};
    db_shutdown();
  }

  // The keys of one report from the main menu: "I" opens Index Reports,
  // entry picks the report, answers go to its prompts (each string is
  // typed when the program next waits), Enter readies the printer; then
  // the menus are left and the program quits.
  void run_report(char entry, const std::vector<std::string>& answers, bool ready = true) {
    stage(app_test::keys("i"));
    stage(app_test::keys(std::string(1, entry)));
    for (const std::string& a : answers) stage(app_test::keys(a));
    if (ready) stage({app_test::kKeyWordEnter});
    stage(app_test::keys("r"));
    stage(app_test::keys("q"));
    EXPECT_EQ(run_korvil(), 0);
    EXPECT_EQ(app_test::next_stage(), app_test::stages().size()) << "the run did not ask for every scripted answer";
  }

  // One wait of the program: check looks at the screen, then keys (key
  // words) go in.
  struct Step {
    std::function<void()> check;
    std::vector<int> keys;
  };
  // Runs the program through the steps from the main menu, then leaves the
  // Reports menu and quits.
  void run_script(const std::vector<Step>& steps) {
    for (const Step& s : steps) stage(s.check, s.keys);
    stage(app_test::keys("r"));
    stage(app_test::keys("q"));
    EXPECT_EQ(run_korvil(), 0);
    EXPECT_EQ(app_test::next_stage(), app_test::stages().size()) << "the run did not ask for every scripted key";
  }

  // The captured printer bytes, as text.
  static std::string printed() { return prn_bytes::to_text(plat_prn_captured()); }

  // Compares the printed text with tests/reports/golden/<name>.txt.
  static void expect_golden(const std::string& name, const std::string& actual) {
    const std::string path = std::string(KORVIL_SOURCE_DIR) + "/tests/reports/golden/" + name + ".txt";
    const std::string expected = prn_bytes::read_text(path);
    ASSERT_FALSE(expected.empty()) << "no expected file " << path;
    EXPECT_EQ(expected, actual) << name << ": " << prn_bytes::first_difference(expected, actual);
  }
};

}  // namespace rpt_test
