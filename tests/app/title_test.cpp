// The title screen ends at the step in which a key comes in, and leaves no
// window.
#include <gtest/gtest.h>

#include "app/title.h"
#include "terminal/headless.h"
#include "terminal/platform.h"
#include "terminal/scancodes.h"
#include "screen/scr.h"
#include "screen/win.h"

namespace {

int occupied_slots() {
  int n = 0;
  for (int i = 1; i < kWinSlots; ++i) n += win_slots[i] != nullptr;
  return n;
}

TEST(TitleScreen, EndsAtTheStepAKeyComesInAndLeavesNoWindow) {
  constexpr int kCredits = 18;
  const int marquee_start = kCredits * kTitleCreditMs;
  const struct {
    int key_at;   // ms after the start
    int ends_at;  // end of the step in which the key was seen
  } cases[] = {
      {0, kTitleCreditMs},                                   // waiting from the start: the first line
      {kTitleCreditMs + 1, 2 * kTitleCreditMs},              // during the second credit line
      {5 * kTitleCreditMs, 5 * kTitleCreditMs},              // just as a line ends
      {marquee_start - 1, marquee_start},                    // the last credit line
      {marquee_start + 1, marquee_start + kTitleStepMs},     // the first marquee step
      {marquee_start + 100 * kTitleStepMs + 7, marquee_start + 101 * kTitleStepMs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key_at);
    headless_reset();
    ASSERT_GE(scr_init(), 0);
    scr_clear(clr_yellow, clr_black);
    const int slots = occupied_slots();
    const int depth = win_depth;
    headless_push_key_after(c.key_at, pc_key_word_for_char(' '));
    headless_push_key_after(c.key_at + 100000, pc_key_word_for_char('x'));
    const uint64_t start = plat_monotonic_ms();
    title_screen();
    // The key is taken, and only that one.
    EXPECT_EQ(plat_monotonic_ms() - start, static_cast<uint64_t>(c.ends_at));
    EXPECT_EQ(headless_keys_left(), 0);
    EXPECT_EQ(occupied_slots(), slots);
    EXPECT_EQ(win_depth, depth);
    // Its last picture: the full-screen window scrolled clear, white on blue
    // (the start-up clears the screen after it).
    for (int row = 1; row < 23; ++row)
      for (int col = 1; col < 78; col += 7)
        EXPECT_EQ(headless_cell(col, row), scr_make_cell(' ', scr_attr(clr_white, clr_blue))) << col << "," << row;
    scr_restore();
  }
  // Each step waits its turn, at a pace a person can read.
  EXPECT_GE(kTitleStepMs, 40);
  EXPECT_LE(kTitleStepMs, 60);
}

}  // namespace
