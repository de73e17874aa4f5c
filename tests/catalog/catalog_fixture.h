// Shared fixture of the catalogue tests: a fresh headless screen, the engine
// started as the program starts it, drive D: mapped to a new temporary
// directory holding the catalogue (D:\KORVIL), the utilities' windows built,
// and a way to look at the screen while a flow waits for a key.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "catalog/cat_schema.h"
#include "catalog/cat_state.h"
#include "flows/cat_fields.h"
#include "flows/cat_open.h"
#include "flows/hooks.h"
#include "flows/util.h"
#include "db/db.h"
#include "platform/dos_path.h"
#include "terminal/headless.h"
#include "screen/scr.h"
#include "screen/win.h"

// Scripted keys that look at the screen first: each time the program waits
// for a key, look(n) runs with n = 0, 1, ... and then key n is delivered.
// When the script is used up the headless backend fails the test.
class KeyScript {
 public:
  static void run(std::vector<int> keys, std::function<void(int)> look = nullptr) {
    keys_ = std::move(keys);
    look_ = std::move(look);
    next_ = 0;
    headless_set_starved_hook(&KeyScript::starved);
  }
  static void remove() {
    headless_set_starved_hook(nullptr);
    look_ = nullptr;
    keys_.clear();
  }
  static int used() { return next_; }
  static bool done() { return next_ == static_cast<int>(keys_.size()); }

 private:
  static int starved() {
    if (next_ >= static_cast<int>(keys_.size())) return -1;
    if (look_) look_(next_);
    return keys_[static_cast<size_t>(next_++)];
  }
  static inline std::vector<int> keys_;
  static inline std::function<void(int)> look_;
  static inline int next_ = 0;
};

// Key words for scripts.
inline constexpr int kWordEnter = 0x1C0D;
inline constexpr int kWordEsc = 0x011B;
inline constexpr int kWordCtrlD = 0x2004;
inline int word_of(char c) {
  static const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const int first[] = {0x10, 0x1E, 0x2C};
  const char lc = static_cast<char>(c | 0x20);
  for (int r = 0; r < 3; ++r) {
    if (const char* p = std::strchr(rows[r], lc)) return ((first[r] + static_cast<int>(p - rows[r])) << 8) | c;
  }
  return c;
}

class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_reset();
    ASSERT_EQ(scr_init(), 3);
    scr_set_blink(0);
    char tmpl[] = "/tmp/korvil_catalog_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    dos_reset_drives();
    ASSERT_EQ(dos_map_drive('D', root_), 0);
    cat_set_data_path("D:\\KORVIL");
    std::filesystem::create_directory(root_ + "/KORVIL");
    db_init(22, 512);
    ASSERT_EQ(util_windows_create(), 0);
    flows_install_hooks();
    record_count = 0;
  }
  void TearDown() override {
    KeyScript::remove();
    db_shutdown();
    db_set_progress(nullptr);
    util_windows_destroy();
    for (Window*& slot : win_slots) {
      Window* w = slot;
      if (w) win_destroy(&w);
    }
    EXPECT_EQ(win_depth, 0) << "a window was left on the screen";
    dos_reset_drives();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

 public:

  // Host path below the temporary drive root.
  std::string host(const std::string& rel) const { return root_ + "/" + rel; }
  void write_file(const std::string& rel, size_t bytes) const {
    std::ofstream(host(rel), std::ios::binary) << std::string(bytes, 'x');
  }

  // The catalogue's data and index file names as the engine makes them.
  static std::string data_file(const char* base = db_base_name) {
    char d[kDbMaxFileName + 1], i[kDbMaxFileName + 1];
    EXPECT_EQ(db_make_file_names(base, d, i), 1);
    return d;
  }
  static std::string index_file(const char* base = db_base_name) {
    char d[kDbMaxFileName + 1], i[kDbMaxFileName + 1];
    EXPECT_EQ(db_make_file_names(base, d, i), 1);
    return i;
  }

  static std::string row(int r) { return headless_row_text(r); }
  // Characters of row r of a window's own buffer (shown or not).
  static std::string win_row(const Window* w, int r) {
    std::string out;
    for (int c = 0; c < w->cols; ++c) out += static_cast<char>(w->cells[r * w->cols + c] & 0xFF);
    return out;
  }
  // Takes every free window slot, so that the next win_create fails; the
  // windows are freed again by the fixture's tear-down.
  static void fill_window_slots() {
    for (;;) {
      Window* w = nullptr;
      if (win_create(&w, 1, 1) < 0) break;
    }
  }
  // The text of screen row r from col, count characters.
  static std::string text_at(int col, int r, int count) { return row(r).substr(static_cast<size_t>(col), static_cast<size_t>(count)); }

  // Stores one record from the working fields.
  static void add(DbHandle* db, const char* diskno, const char* tray, const char* header, const char* rec_type,
                  const char* filename = "") {
    cat_clear_fields();
    snprintf(cat_fields.diskno, sizeof cat_fields.diskno, "%s", diskno);
    snprintf(cat_fields.disktray, sizeof cat_fields.disktray, "%s", tray);
    snprintf(cat_fields.header, sizeof cat_fields.header, "%s", header);
    snprintf(cat_fields.rec_type, sizeof cat_fields.rec_type, "%s", rec_type);
    snprintf(cat_fields.filename, sizeof cat_fields.filename, "%s", filename);
    ASSERT_TRUE(cat_add_record(db));
  }

  // Every record of the catalogue in file order as "diskno/tray/header/rec_type/filename".
  static std::vector<std::string> records_in(const char* index_name) {
    std::vector<std::string> out;
    DbHandle* db = db_open(db_base_name);
    EXPECT_NE(db, nullptr);
    if (!db) return out;
    IndexHandle* idx = idx_lookup(db, index_name);
    EXPECT_NE(idx, nullptr) << index_name;
    if (idx) {
      for (int r = idx_first(db, idx); r == 1; r = idx_next(db, idx)) {
        EXPECT_EQ(cat_load_record(db, idx, &cat_fields), 1);
        out.push_back(std::string(cat_fields.diskno) + "/" + cat_fields.disktray + "/" + cat_fields.header + "/" +
                      cat_fields.rec_type + "/" + cat_fields.filename);
      }
    }
    db_close(db);
    return out;
  }

  std::string root_;
};
