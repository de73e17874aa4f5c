// The title screen ends on a key, at its own pace, and leaves no window.
#include <gtest/gtest.h>

#include "app/title.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/scancodes.h"
#include "screen/scr.h"
#include "screen/win.h"

namespace {

int occupied_slots() {
  int n = 0;
  for (int i = 1; i < kWinSlots; ++i) n += win_slots[i] != nullptr;
  return n;
}

TEST(TitleScreen, EndsOnAKeyAtAReadablePaceAndLeavesNoWindow) {
  headless_reset();
  ASSERT_GE(scr_init(), 0);
  scr_clear(clr_yellow, clr_black);
  const int slots = occupied_slots();
  const int depth = win_depth;
  headless_push_key(pc_key_word_for_char(' '));
  headless_push_key(pc_key_word_for_char('x'));
  const uint64_t start = plat_monotonic_ms();
  title_screen();
  const uint64_t elapsed = plat_monotonic_ms() - start;
  // The key is taken (only that one), and only after the 18 credit lines and
  // the first 24 marquee steps, each of which waited its turn.
  EXPECT_EQ(headless_keys_left(), 1);
  EXPECT_EQ(elapsed, 18u * kTitleCreditMs + 24u * kTitleStepMs);
  EXPECT_GE(kTitleStepMs, 40);
  EXPECT_LE(kTitleStepMs, 60);
  EXPECT_EQ(occupied_slots(), slots);
  EXPECT_EQ(win_depth, depth);
  // Its last picture: the full-screen window scrolled clear, white on blue
  // (the start-up clears the screen after it).
  for (int row = 1; row < 23; ++row)
    for (int col = 1; col < 78; col += 7)
      EXPECT_EQ(headless_cell(col, row), scr_make_cell(' ', scr_attr(clr_white, clr_blue))) << col << "," << row;
  scr_restore();
}

}  // namespace
