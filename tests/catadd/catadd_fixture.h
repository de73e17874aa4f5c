// Shared set-up of the ADD mode tests: the whole program run headless with
// C: as its start-up directory (the catalogue C:\korvil lands there) and a
// prepared directory mapped as drive A:, helpers that type the stages of the
// cataloguing dialog, and the stored records read back through the engine.
// After every test the catalogue must pass the integrity check.
#pragma once

#include <utime.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalog/cat_schema.h"
#include "catalog/cat_state.h"
#include "db/db.h"
#include "db/db_check.h"
#include "flows/cat_fields.h"
#include "platform/file_ops.h"
#include "testsupport/fake_file_ops.h"
#include "app/app_fixture.h"

namespace catadd_test {

using app_test::keys;
using app_test::row_text;

constexpr int kWordF1 = 0x3B00;
constexpr int kWordDel = 0x5300;
constexpr int kWordCtrlP = 0x1910;
constexpr int kWordTab = 0x0F09;
constexpr int kWordEsc = app_test::kKeyWordEsc;
constexpr int kWordEnter = app_test::kKeyWordEnter;

inline std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One stored record, the fields the tests look at.
struct Stored {
  std::string diskno, disktray, header, rec_type, filename, type, size, date, time, comment2, disktitle, disk_cat,
      disk_sub, volumeid, no_files, no_dir, used, labeldate, comment1;
};

// Where the form's values stand on the screen: row, column of the value.
struct FormPlace {
  int row, col, width;
};
constexpr FormPlace kDisknoPlace{6, 36, 3}, kTrayPlace{7, 36, 3}, kTitlePlace{8, 36, 30}, kCatPlace{6, 55, 15},
    kSubPlace{7, 55, 15}, kCommentPlace{9, 13, 55};

// The text at a form place, blanks, dots and the blanks of a field under
// edit at its end taken off.
inline std::string at_place(const FormPlace& p) {
  std::string s = row_text(p.row).substr(static_cast<size_t>(p.col), static_cast<size_t>(p.width));
  while (!s.empty() && (s.back() == ' ' || s.back() == '.' || s.back() == '_')) s.pop_back();
  return s;
}

inline bool on_row(int row, const std::string& text) { return row_text(row).find(text) != std::string::npos; }
inline std::string message() { return row_text(23); }
// The record count on the mode line (screen row 0, seven places at column 53).
inline std::string mode_count() { return row_text(0).substr(53, 7); }

class CatAddTest : public app_test::AppFixture {
 protected:
  // The diskette in A:: eight files of 100, 200, ... 800 bytes and two
  // sub-directories, all dated 3 January 1991, 12:30.
  static constexpr const char* kFiles[] = {"ALPHA.TXT", "BETA.DOC", "DELTA.COM", "EPSILON.BAT",
                                           "ETA.DAT",   "GAMMA.EXE", "THETA.BIN", "ZETA.SYS"};
  static constexpr const char* kDirs[] = {"DOCS", "GAMES"};

  void SetUp() override {
    AppFixture::SetUp();
    disk_ = dir_ / "FLOPPY";
    std::filesystem::create_directory(disk_);
    int size = 100;
    for (const char* name : kFiles) {
      app_test::write_file(disk_ / name, std::string(static_cast<size_t>(size), 'x'));
      size += 100;
    }
    for (const char* name : kDirs) std::filesystem::create_directory(disk_ / name);
    std::tm t{};
    t.tm_year = 91;
    t.tm_mon = 0;
    t.tm_mday = 3;
    t.tm_hour = 12;
    t.tm_min = 30;
    t.tm_isdst = -1;
    const time_t when = std::mktime(&t);
    for (const auto& e : std::filesystem::directory_iterator(disk_)) {
      utimbuf times{when, when};
      utime(e.path().c_str(), &times);
    }
    dos_map_drive('A', disk_.string());
  }

  void TearDown() override {
    file_ops_set(nullptr);
    expect_sound_catalogue();
    AppFixture::TearDown();
  }

  // Whatever a run did, the catalogue it leaves must pass the check.
  void expect_sound_catalogue() const {
    if (!catalogue_exists()) return;
    DbCheckReport report;
    EXPECT_EQ(db_check("C:\\korvil", &report), 0) << db_check_format(report);
  }

  // Main menu -> "Catalog a Diskette"; while the catalogue does not exist,
  // the error box and the offer to create it come first.
  void enter_add_mode() {
    stage(keys("\r"));
    if (catalogue_exists()) return;
    stage([] { EXPECT_TRUE(on_row(5, "File not found")) << app_test::row_text(5); }, keys(" "));
    stage([] { EXPECT_TRUE(on_row(10, "Do you wish to create? <Y/N>")); }, keys("y"));
  }
  bool catalogue_exists() const { return std::filesystem::exists(dir_ / "KORVIL.DB"); }
  void remove_catalogue() const {
    std::filesystem::remove(dir_ / "KORVIL.DB");
    std::filesystem::remove(dir_ / "KORVIL.IDX");
  }

  // The form of disk 7 in tray 2, ended with F1.
  static std::vector<int> disk7_form() { return keys("7\r2\rGames\rFun\rArcade\rBest") + std::vector<int>{kWordF1}; }

  // From the filter prompt to the ADD question, with the reading, the
  // approval and no label; add_answer answers the question. filter is typed
  // at the filter prompt (Enter accepts A:\\*.*), at_filter and at_info look
  // at the screen there and at "Is this acceptable?".
  void read_disk(std::vector<int> add_answer, std::vector<int> filter = keys("\r"),
                 std::function<void()> at_filter = nullptr, std::function<void()> at_info = nullptr) {
    stage([at_filter] {
      EXPECT_NE(message().find("Enter FILTER"), std::string::npos) << message();
      if (at_filter) at_filter();
    }, std::move(filter));
    stage([] { EXPECT_NE(message().find("Insert DISKETTE into Drive A:"), std::string::npos) << message(); },
          keys("\r"));
    stage([at_info] {
      EXPECT_NE(message().find("Is this acceptable? .. <Y/N>"), std::string::npos) << message();
      if (at_info) at_info();
    }, keys("y"));
    stage([] { EXPECT_NE(message().find("<N>o Label"), std::string::npos) << message(); }, keys("n"));
    stage([] { EXPECT_NE(message().find("ADD this to DATABASE? <Y/N>"), std::string::npos) << message(); },
          std::move(add_answer));
  }

  // The diskette image img in A:, from the form of disk 7 to a detail
  // reading without comments; the next key is awaited when the reading ends.
  void read_image_in_detail(const std::string& img) {
    dos_map_drive('A', img);
    enter_add_mode();
    stage(disk7_form());
    read_disk(keys("y"));
    stage(keys("dn"));
    stage(keys("n"));
  }

  // Disk 7 catalogued in detail, then typed again and C and Y answered to
  // "This entry IS currently on file!": the replacement is confirmed.
  void disk7_stored_and_confirmed_again() {
    stage(disk7_form());
    read_disk(keys("y"));
    store_detail_plainly();
    stage(std::vector<int>{kWordDel} + keys("7") + std::vector<int>{kWordF1});
    stage(keys("c"));
    stage(keys("y"));
  }

  // A stage action that makes the next write to any file fail (and the
  // later ones work), through faults installed as the file layer.
  static std::function<void()> fail_next_write(const std::shared_ptr<FaultFileOps>& faults) {
    return [faults] {
      faults->reset();
      faults->fail_write(1);
      file_ops_set(faults.get());
    };
  }

  // Stores the diskette read in detail, without comments; at_end looks at
  // the screen at the completion message.
  void store_detail_plainly_at(std::function<void()> at_end) {
    // D, then no sub-directories and archives.
    stage([] { EXPECT_NE(message().find("<S>UMMARY or <D>ETAIL"), std::string::npos) << message(); }, keys("dn"));
    stage([] { EXPECT_NE(message().find("add COMMENTS with each file?"), std::string::npos) << message(); },
          keys("n"));
    stage([at_end] {
      EXPECT_NE(message().find("Cataloging of this diskette COMPLETE"), std::string::npos) << message();
      if (at_end) at_end();
    }, keys(" "));
  }
  void store_detail_plainly() { store_detail_plainly_at(nullptr); }

  // Leaves ADD mode from the next form and quits the program.
  void leave_and_quit() {
    stage({kWordEsc});
    stage([] {
      EXPECT_TRUE(on_row(5, "Catalog a Diskette")) << app_test::row_text(5);
      EXPECT_EQ(static_cast<unsigned char>(row_text(22)[34]), 0xB5) << "the bottom bar is back";
    }, keys("q"));
  }

  void run() {
    EXPECT_EQ(run_korvil(), 0);
    EXPECT_EQ(app_test::next_stage(), app_test::stages().size()) << "stages left unused";
    file_ops_set(nullptr);
    expect_sound_catalogue();
  }

  // Every record of the catalogue in Idex1 order (every record is in every
  // index), read with the engine started afresh after the run.
  static std::vector<Stored> stored() {
    std::vector<Stored> out;
    EXPECT_EQ(db_init(22, 512), 1);
    DbHandle* db = db_open("C:\\korvil");
    EXPECT_NE(db, nullptr);
    if (db) {
      IndexHandle* idx = idx_lookup(db, "Idex1");
      for (int r = idx ? idx_first(db, idx) : 0; r == 1; r = idx_next(db, idx)) {
        EXPECT_EQ(cat_load_record(db, idx, &cat_fields), 1);
        const CatalogFields& f = cat_fields;
        out.push_back({f.diskno, f.disktray, f.header, f.rec_type, f.filename, f.type, f.size, f.date, f.time, f.comment2,
                       f.disktitle, f.disk_cat, f.disk_sub, f.volumeid, f.no_files, f.no_dir, f.used, f.labeldate,
                       f.comment1});
      }
      db_close(db);
    }
    db_shutdown();
    return out;
  }

  static std::vector<std::string> file_names(const std::vector<Stored>& records) {
    std::vector<std::string> names;
    for (const Stored& s : records)
      if (s.rec_type == "R") names.push_back(s.filename);
    return names;
  }

  std::filesystem::path disk_;
};

}  // namespace catadd_test
