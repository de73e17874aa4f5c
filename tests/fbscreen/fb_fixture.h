// Shared set-up of the file browser's screen tests: the headless screen,
// drives A: and B: mapped to fresh temporary trees, and a script of stages
// (app/app_fixture.h) that check the screen whenever the browser waits for
// a key with none queued and hand out the next keys.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "flows/fb_browse.h"
#include "catalog/fb_dir.h"
#include "flows/fb_internal.h"
#include "platform/crit.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_host.h"
#include "platform/dos_path.h"
#include "terminal/headless.h"
#include "screen/pad.h"
#include "screen/scr.h"
#include "screen/win.h"

namespace fb_test {

using app_test::keys;

// Key words of the browser's extended keys.
constexpr int kF1 = 0x3B00, kF2 = 0x3C00, kF3 = 0x3D00, kF8 = 0x4200, kF10 = 0x4400;
constexpr int kAltH = 0x2300, kAltS = 0x1F00;
constexpr int kHome = 0x4700, kEnd = 0x4F00, kUp = 0x4800, kDown = 0x5000, kPgUp = 0x4900, kPgDn = 0x5100;
constexpr int kEnter = 0x1C0D, kEsc = 0x011B;

// The listing window stands at column 13, row 4; its client area (the pad's
// view, 12 rows) from screen column 15, row 5.
constexpr int kListLeft = 13;
constexpr int kListTop = 4;
constexpr int kClientCol = 15;
constexpr int kClientRow = 5;
constexpr int kBarAttr = 15 + 16 * 3;

inline std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline std::vector<int> repeat(int key, int n) { return std::vector<int>(static_cast<size_t>(n), key); }

class FbScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    headless_reset();
    ASSERT_EQ(scr_init(), 3);
    scr_set_blink(0);
    // A backdrop behind everything, as the desktop is in the program, so
    // that hidden windows leave the screen as it was.
    scr_clear(7, 0);
    ASSERT_GT(scr_capture(80, 25), 0);
    std::string templ = (std::filesystem::temp_directory_path() / "korvil-fbscreen-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    std::filesystem::create_directories(dir_ / "a");
    std::filesystem::create_directories(dir_ / "b");
    dos_reset_drives();
    dos_map_drive('A', (dir_ / "a").string());
    dos_map_drive('B', (dir_ / "b").string());
    fb_compare = fb_compare_name;
    set_path("A:\\*.*");
    app_test::stages().clear();
    app_test::next_stage() = 0;
    headless_set_starved_hook(app_test::run_next_stage);
  }
  void TearDown() override {
    headless_set_starved_hook(nullptr);
    plat_set_crit_handler(nullptr);
    dos_fault_inject(0, 0);
    EXPECT_EQ(fb_list_pad, nullptr);
    EXPECT_EQ(fb_list_window, nullptr);
    fb_free_list();
    for (Window*& slot : win_slots) {
      Window* w = slot;
      if (w) win_destroy(&w);
    }
    for (Pad*& slot : pad_slots) {
      Pad* p = slot;
      if (p) pad_free(&p);
    }
    dos_reset_drives();
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  static void set_path(const std::string& p) { std::snprintf(fb_path, sizeof fb_path, "%s", p.c_str()); }

  // Adds a stage: check runs on the screen as it is, then keys are typed.
  void stage(std::function<void()> check, std::vector<int> k) {
    app_test::stages().push_back([check, k]() {
      if (check) check();
      return k;
    });
  }
  void stage(std::vector<int> k) { stage(nullptr, std::move(k)); }

  // Runs the browser; every stage must have been used.
  int browse() {
    const int rc = fb_browse();
    EXPECT_EQ(app_test::next_stage(), app_test::stages().size()) << "stages left unused";
    return rc;
  }

  // Host paths below the drives' roots.
  std::filesystem::path host(const std::string& rel) const { return dir_ / rel; }
  void file(const std::string& rel, const std::string& text = "x", uint16_t date = dos_pack_date(2001, 2, 3),
            uint16_t time = dos_pack_time(10, 20, 30)) {
    std::ofstream(host(rel), std::ios::binary) << text;
    stamp(rel, date, time);
  }
  void stamp(const std::string& rel, uint16_t date, uint16_t time) {
    const auto t = static_cast<time_t>(dos_host_time(date, time));
    struct timespec ts[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, host(rel).c_str(), ts, 0), 0);
  }
  void dir(const std::string& rel) { std::filesystem::create_directories(host(rel)); }
  bool exists(const std::string& rel) const { return std::filesystem::exists(host(rel)); }
  std::string content(const std::string& rel) const { return app_test::read_file(host(rel)); }

  // ---- the screen ----------------------------------------------------------
  static std::string text(int col, int row, int n) { return headless_row_text(row).substr(static_cast<size_t>(col), static_cast<size_t>(n)); }
  // The screen text at (col, row) as long as expected is.
  static std::string text_like(int col, int row, const std::string& expected) {
    return text(col, row, static_cast<int>(expected.size()));
  }
  static std::string message() { return headless_row_text(23); }
  // The base name shown in client row r of the listing.
  static std::string name_on_row(int r) {
    std::string s = text(kClientCol + 1, kClientRow + r, 8);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // The names of the twelve client rows, empty rows left out.
  static std::vector<std::string> shown_names() {
    std::vector<std::string> out;
    for (int r = 0; r < kFbPageEntries; ++r) {
      std::string n = name_on_row(r);
      if (!n.empty()) out.push_back(n);
    }
    return out;
  }
  // The client row carrying the bar, -1 when none does (or more than one).
  static int bar_row() {
    int found = -1;
    for (int r = 0; r < kFbPageEntries; ++r) {
      if ((headless_cell(kClientCol + 1, kClientRow + r) >> 8) != kBarAttr) continue;
      if (found >= 0) return -1;
      found = r;
    }
    return found;
  }
  static std::string bar_name() {
    const int r = bar_row();
    return r < 0 ? std::string("<no bar>") : name_on_row(r);
  }

  std::filesystem::path dir_;
};

}  // namespace fb_test
