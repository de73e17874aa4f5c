// Set-up of the prompt tests: a headless screen with a backdrop, the
// selection window, the printer's status window and a stand-in for the
// shell's bottom bar as the message-line window; all freed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flows/prn_dialogs.h"
#include "flows/sel_prompt.h"
#include "terminal/headless.h"
#include "terminal/platform.h"
#include "terminal/scancodes.h"
#include "print/prn.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

namespace rpt_test {

constexpr int kWordEnter = 0x1C0D;
constexpr int kWordEsc = 0x011B;
constexpr int kWordTab = 0x0F09;
constexpr int kWordF1 = 0x3B00;
constexpr int kWordUp = 0x4800;

// Key words for typed text ('\r' Enter, '\x1b' Esc).
inline std::vector<int> typed(const std::string& text) {
  std::vector<int> out;
  for (char c : text) out.push_back(pc_key_word_for_char(static_cast<unsigned char>(c)));
  return out;
}
inline std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline std::string row(int r) { return headless_row_text(r); }
inline int attr_at(int col, int r) { return headless_cell(col, r) >> 8; }

// Frees every window, the program's named ones through their own pointers.
inline void free_all_windows() {
  sel_destroy_window();
  if (prn_status_window) win_destroy(&prn_status_window);
  msg_window = nullptr;
  for (Window*& slot : win_slots) {
    Window* w = slot;
    if (w) win_destroy(&w);
  }
}

class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_reset();
    ASSERT_EQ(scr_init(), 3);
    scr_set_blink(0);
    ASSERT_GT(scr_capture(kScreenCols, kScreenRows), 0);
    ASSERT_GT(sel_create_window(), 0);
    ASSERT_GT(prn_create_status_window(), 0);
    // The bottom bar's stand-in: a row of '#' the prompts must put away.
    ASSERT_GT(win_create(&bar_, 80, 3), 0);
    win_clear(bar_, nullptr, clr_white, clr_blue, '#');
    msg_window = bar_;
    win_show(bar_, 0, kMsgRuleTopRow, 1);
  }
  void TearDown() override {
    headless_set_starved_hook(nullptr);
    free_all_windows();
    bar_ = nullptr;
    EXPECT_EQ(win_depth, 0);
  }
  Window* bar_ = nullptr;
};

}  // namespace rpt_test
