// Shared set-up of the shell's tests: the headless screen, drive C: mapped
// to a fresh temporary directory (so korvil.ini lands there), the printer
// captured, and a script of stages that run whenever the program waits for
// a key with none queued: each stage checks the screen and hands out the
// next keys.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/dos_path.h"
#include "terminal/headless.h"
#include "platform/printer.h"
#include "terminal/scancodes.h"

namespace app_test {

// A stage returns the key words to deliver next (empty: the run is stuck
// and the headless backend ends the test process with the screen shown).
using Stage = std::function<std::vector<int>()>;

inline std::vector<Stage>& stages() {
  static std::vector<Stage> s;
  return s;
}
inline size_t& next_stage() {
  static size_t n = 0;
  return n;
}

inline int run_next_stage() {
  if (next_stage() >= stages().size()) return -1;
  std::vector<int> keys = stages()[next_stage()++]();
  if (keys.empty()) return -1;
  for (size_t i = 1; i < keys.size(); ++i) headless_push_key(keys[i]);
  return keys[0];
}

// Key words for typed text ('\r' Enter, '\x1b' Esc).
inline std::vector<int> keys(const std::string& text) {
  std::vector<int> out;
  for (char c : text) out.push_back(pc_key_word_for_char(static_cast<unsigned char>(c)));
  return out;
}

constexpr int kKeyWordUp = 0x4800;
constexpr int kKeyWordDown = 0x5000;
constexpr int kKeyWordEsc = 0x011B;
constexpr int kKeyWordEnter = 0x1C0D;
constexpr int kKeyWordCtrlC = 0x2E03;

inline std::string row_text(int row) { return headless_row_text(row); }
inline int attr_at(int col, int row) { return headless_cell(col, row) >> 8; }
inline char char_at(int col, int row) { return static_cast<char>(headless_cell(col, row) & 0xFF); }

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_reset();
    std::string templ = (std::filesystem::temp_directory_path() / "korvil-app-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    dos_reset_drives();
    dos_map_drive('C', dir_.string());
    dos_set_drive(2);
    dos_chdir("C:\\");
    plat_prn_capture(true);
    stages().clear();
    next_stage() = 0;
    headless_set_starved_hook(run_next_stage);
  }
  void TearDown() override {
    headless_set_starved_hook(nullptr);
    plat_prn_capture(false);
    dos_reset_drives();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A fresh headless screen and an empty script, for the next run of a test
  // that runs the program several times.
  void restart() {
    headless_reset();
    stages().clear();
    next_stage() = 0;
    headless_set_starved_hook(run_next_stage);
  }

  // Adds a stage: check runs on the screen as it is, then keys are typed.
  void stage(std::function<void()> check, std::vector<int> keys) {
    stages().push_back([check, keys]() {
      if (check) check();
      return keys;
    });
  }
  void stage(std::vector<int> keys) { stage(nullptr, std::move(keys)); }

  // Runs the program with a key queued for the title screen; stdout (the
  // plain-screen messages) goes to out_. Failures reported inside the run
  // went to the captured stdout too, so they are passed on.
  int run_korvil() {
    headless_push_key(pc_key_word_for_char(' '));
    testing::internal::CaptureStdout();
    const int status = app_run();
    out_ = testing::internal::GetCapturedStdout();
    if (HasFailure()) std::fputs(out_.c_str(), stdout);
    return status;
  }

  std::string ini() { return read_file(dir_ / "korvil.ini"); }

  std::filesystem::path dir_;
  std::string out_;
};

}  // namespace app_test
