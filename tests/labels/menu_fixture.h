// The whole program run for the Print Label menu: korvil.ini chooses the
// printer and the label type, the prepared catalogue lies in C:\ (the
// data path), keys go in through the app fixture's stages and the captured
// printer bytes come out.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "catalog/cat_schema.h"
#include "catalog/cat_state.h"
#include "db/db.h"
#include "labels/label_fixture.h"
#include "flows/cat_open.h"

namespace label_test {

using app_test::keys;
using app_test::kKeyWordEnter;
using app_test::kKeyWordEsc;
using app_test::row_text;

inline const std::vector<int> kEnter = {kKeyWordEnter};
inline const std::vector<int> kEsc = {kKeyWordEsc};

inline std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One wait of the program: a look at the screen, then the keys typed.
struct Step {
  Step(std::vector<int> k) : keys(std::move(k)) {}  // NOLINT: keys alone
  Step(std::function<void()> c, std::vector<int> k) : check(std::move(c)), keys(std::move(k)) {}
  std::function<void()> check;
  std::vector<int> keys;
};

class LabelMenuTest : public app_test::AppFixture {
 protected:
  void configure(int printer, int type) {
    app_test::write_file(dir_ / "korvil.ini", "C: " + std::to_string(printer) + " " + std::to_string(type));
  }
  // The prepared catalogue of label_fixture.h, made in C:\ before the run.
  void prepare_catalogue() {
    cat_set_data_path("C:");
    ASSERT_EQ(db_init(22, 512), 1);
    ASSERT_EQ(cat_create(), 0);
    db_shutdown();
    add_disks(prepared_disks());
  }
  // More disks in the catalogue of C:\.
  void add_disks(const std::vector<DiskSpec>& disks) {
    cat_set_data_path("C:");
    ASSERT_EQ(db_init(22, 512), 1);
    ASSERT_EQ(cat_open(), 0);
    for (const DiskSpec& d : disks) add_disk(cat_handles.cat_db, d);
    db_close(cat_handles.cat_db);
    cat_handles = CatalogHandles{};
    db_shutdown();
  }
  // Main menu "Label Utilities", then the entry's hot letter; the keys that
  // follow come one stage each; then "Return" and "QUIT to DOS". Returns
  // the printer bytes of the run.
  std::string run_entry(char entry, const std::vector<Step>& then) {
    stage(keys("L"));
    stage(keys(std::string(1, entry)));
    for (const Step& s : then) stage(s.check, s.keys);
    stage(keys("R"));
    stage(keys("Q"));
    EXPECT_EQ(run_korvil(), 0);
    EXPECT_EQ(app_test::next_stage(), app_test::stages().size()) << "the run ended before its last key";
    return plat_prn_captured();
  }
};

}  // namespace label_test
