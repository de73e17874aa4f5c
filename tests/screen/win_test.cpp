/*
 * Checks windows on the 80 by 25 headless screen: slots, levels, shadows, borders, scrolling and
 * the captured backdrop. Each window holds its own cells, and showing it places it at a level, 1
 * being the front, while win_owner_map records which slot owns each screen cell. Tests move
 * windows in and out and then call expect_consistent, which rebuilds that map from the window list
 * and compares it, the screen and win_levels. Where a window has both, the shadow comes before the
 * border, because the border rings what the shadow leaves.
 */
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "screen/text.h"
#include "screen_fixture.h"

namespace {

using WinTest = ScreenTest;

// The ownership map recomputed from scratch: every shown window painted from
// the deepest (the backdrop first) to the front, shadow corners left out.
void expect_consistent(const char* where) {
  std::vector<uint8_t> map(kOwnerMapCols * kOwnerMapRows, 0);
  std::vector<Window*> shown;
  for (Window* w : win_slots)
    if (w && w->level) shown.push_back(w);
  // Painting goes from the highest level down to 1, so a nearer window overwrites the slots of
  // those behind it, as on the screen.
  std::sort(shown.begin(), shown.end(), [](Window* a, Window* b) { return a->level > b->level; });
  for (Window* w : shown) {
    for (int r = w->top; r <= w->bottom; ++r)
      for (int c = w->left; c <= w->right; ++c) {
        const int s = w->shadow_side;
        // The shadow's row and column meet in one corner; the two corners at their far ends are
        // transparent and stay with whatever lies behind. Sides 1 and 4 leave out top right and
        // bottom left, sides 2 and 3 the other two.
        const bool corner14 = (s == 1 || s == 4) && ((c == w->right && r == w->top) || (c == w->left && r == w->bottom));
        const bool corner23 = (s == 2 || s == 3) && ((c == w->left && r == w->top) || (c == w->right && r == w->bottom));
        if (!corner14 && !corner23 && c >= 0 && c < 80 && r >= 0 && r < 25) map[static_cast<size_t>(r * kOwnerMapCols + c)] = w->slot;
      }
  }
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      const int slot = map[static_cast<size_t>(r * kOwnerMapCols + c)];
      ASSERT_EQ(win_owner_map[r * kOwnerMapCols + c], slot) << where << " map at " << c << "," << r;
      // Slot 0 means no owner; such cells may hold anything left there, so their content is not
      // compared.
      if (!slot) continue;
      const Window* o = win_slots[slot];
      ASSERT_EQ(headless_cell(c, r), o->cells[(r - o->top) * o->cols + (c - o->left)])
          << where << " screen at " << c << "," << r;
    }
  // Levels: each shown ordinary window sits in win_levels at its level.
  for (Window* w : shown) {
    if (w->level != kWinBackdropLevel) {
      ASSERT_EQ(win_levels[w->level], w) << where;
    }
  }
  // The backdrop has one ordinary entry, right behind the deepest window.
  if (Window* bd = win_levels[kWinBackdropLevel]) {
    // At win_depth 254 the level behind is kWinBackdropLevel itself, so no ordinary level may hold
    // the backdrop then.
    for (int l = 1; l < kWinBackdropLevel; ++l)
      ASSERT_EQ(win_levels[l] == bd, l == win_depth + 1) << where << " backdrop entry at level " << l;
  }
}

TEST_F(WinTest, CreateGivesLowestFreeSlotAndZeroCells) {
  Window* a = nullptr;
  Window* b = nullptr;
  Window* c = nullptr;
  EXPECT_EQ(win_create(&a, 10, 4), 1);
  EXPECT_EQ(win_create(&b, 10, 4), 2);
  win_destroy(&a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(win_create(&c, 3, 2), 1);
  EXPECT_EQ(c->level, 0);
  EXPECT_EQ(c->client, c->cells);
  EXPECT_EQ(c->client_cols, 3);
  EXPECT_EQ(c->client_rows, 2);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(c->cells[i], 0);
}

TEST_F(WinTest, SlotExhaustionReturnsMinusThree) {
  std::vector<Window*> ws(254, nullptr);
  for (int i = 0; i < 254; ++i) ASSERT_EQ(win_create(&ws[static_cast<size_t>(i)], 2, 2), i + 1);
  // Starts non-null so that the check below shows a failed create sets the pointer to null.
  Window* extra = reinterpret_cast<Window*>(1);
  EXPECT_EQ(win_create(&extra, 2, 2), kWinNoSlot);
  EXPECT_EQ(extra, nullptr);
  win_destroy(&ws[100]);
  EXPECT_EQ(win_create(&extra, 2, 2), 101);
}

TEST_F(WinTest, ShowAtFrontPushesBackAndHideRestores) {
  scr_clear(7, 0);
  Window* a = filled(20, 10, 'A', 0x1F);
  Window* b = filled(10, 4, 'B', 0x2E);
  ASSERT_EQ(win_show(a, 5, 5, 1), 0);
  EXPECT_EQ(ch_at(5, 5), 'A');
  ASSERT_EQ(win_show(b, 10, 6, 1), 0);
  EXPECT_EQ(a->level, 2);
  EXPECT_EQ(b->level, 1);
  EXPECT_EQ(win_depth, 2);
  EXPECT_EQ(ch_at(10, 6), 'B');
  EXPECT_EQ(attr_at(10, 6), 0x2E);
  expect_consistent("after show b");
  EXPECT_EQ(win_show(b, 0, 0, 1), -1);  // already shown

  ASSERT_EQ(win_hide(b), 0);
  EXPECT_EQ(b->level, 0);
  EXPECT_EQ(a->level, 1);
  EXPECT_EQ(win_depth, 1);
  EXPECT_EQ(ch_at(10, 6), 'A');
  EXPECT_EQ(attr_at(10, 6), 0x1F);
  // Part of b lay outside a: those cells nobody owns stay as they were.
  Window* c = filled(4, 2, 'C', 0x4F);
  win_show(c, 70, 20, 1);
  win_hide(c);
  EXPECT_EQ(ch_at(70, 20), 'C');
  expect_consistent("after hide b");
  EXPECT_EQ(win_hide(b), -1);
}

TEST_F(WinTest, DeepLevelLeavesGapAndHideRenumbersOnlyWindowsBehind) {
  Window* front = filled(5, 5, 'F', 0x07);
  Window* mid = filled(5, 5, 'M', 0x07);
  Window* deep = filled(5, 5, 'D', 0x07);
  win_show(front, 0, 0, 1);
  win_show(deep, 10, 0, 7);
  // win_depth is the deepest level in use, not a count: two windows here, but depth 7.
  EXPECT_EQ(win_depth, 7);
  for (int l = 2; l < 7; ++l) EXPECT_EQ(win_levels[l], nullptr) << l;
  win_show(mid, 20, 0, 3);
  EXPECT_EQ(deep->level, 7);
  // Hiding the window at level 3 moves only the windows behind it.
  win_hide(mid);
  EXPECT_EQ(front->level, 1);
  EXPECT_EQ(deep->level, 6);
  EXPECT_EQ(win_levels[6], deep);
  EXPECT_EQ(win_depth, 6);
  // Hiding the front one moves the deep one once more.
  win_hide(front);
  // Each hide closes only the one level it frees: 7 became 6 and now 5, while the older gaps stay.
  EXPECT_EQ(deep->level, 5);
  EXPECT_EQ(win_levels[1], nullptr);
  EXPECT_EQ(win_depth, 5);
  expect_consistent("gaps");
}

TEST_F(WinTest, InsertingIntoOccupiedLevelShiftsUpToFirstGap) {
  Window* w1 = filled(3, 3, '1', 0x07);
  Window* w2 = filled(3, 3, '2', 0x07);
  Window* w4 = filled(3, 3, '4', 0x07);
  Window* n = filled(3, 3, 'n', 0x07);
  win_show(w1, 0, 0, 1);
  win_show(w2, 1, 1, 2);
  win_show(w4, 2, 2, 4);  // level 3 stays empty
  // n takes level 1, w1 goes to 2 and w2 to the empty 3, where the shift ends.
  win_show(n, 3, 3, 1);
  EXPECT_EQ(n->level, 1);
  EXPECT_EQ(w1->level, 2);
  EXPECT_EQ(w2->level, 3);
  EXPECT_EQ(w4->level, 4);  // the gap absorbed the shift
  EXPECT_EQ(win_depth, 4);
  expect_consistent("shift");
}

TEST_F(WinTest, ShadowCornersAreTransparent) {
  Window* below = filled(80, 25, '.', 0x07);
  win_show(below, 0, 0, 1);
  ShadowStyle drop = {-1, -1, -1};
  Window* w = nullptr;
  ASSERT_GT(win_create(&w, 20, 8), 0);
  ASSERT_EQ(win_shadow(w, &drop, 3, 0x08, 219), 0);
  EXPECT_EQ(drop.side, 3);
  EXPECT_EQ(drop.attr, 0x08);
  EXPECT_EQ(drop.ch, 219);
  win_clear(w, nullptr, 0, 7, 'x');
  win_show(w, 10, 5, 1);
  // The window covers columns 10 to 29 and rows 5 to 12; with the shadow at the left and bottom,
  // these two corners show the window below.
  EXPECT_EQ(ch_at(10, 5), '.');   // top-left corner
  EXPECT_EQ(ch_at(29, 12), '.');  // bottom-right corner
  EXPECT_EQ(ch_at(10, 6), 219);   // shadow column
  EXPECT_EQ(ch_at(28, 12), 219);  // shadow row
  EXPECT_EQ(ch_at(11, 5), 'x');
  EXPECT_EQ(attr_at(10, 6), 0x08);
  expect_consistent("shadow 3");
  win_hide(w);
  EXPECT_EQ(ch_at(10, 6), '.');
  expect_consistent("shadow hidden");
}

TEST_F(WinTest, ShadowSidesPlaceRowColumnAndClient) {
  struct Case {
    int side;
    int client_col, client_row;        // client origin in the window
    int corner_a_col, corner_a_row;    // transparent corners (window-relative)
    int corner_b_col, corner_b_row;
  };
  // Side 1 puts the shadow at top and left, 2 at top and right, 3 at left and bottom, 4 at right
  // and bottom. The client starts one cell in only where the shadow is at the top or left.
  const Case cases[] = {
      {1, 1, 1, 5, 0, 0, 3},
      {2, 0, 1, 0, 0, 5, 3},
      {3, 1, 0, 0, 0, 5, 3},
      {4, 0, 0, 5, 0, 0, 3},
  };
  for (const Case& k : cases) {
    headless_reset();
    Window* back = filled(80, 25, '.', 0x07);
    win_show(back, 0, 0, 1);
    Window* w = nullptr;
    ASSERT_GT(win_create(&w, 6, 4), 0);
    win_shadow(w, nullptr, k.side, 0x70, '#');
    EXPECT_EQ(w->client - w->cells, k.client_row * 6 + k.client_col) << "side " << k.side;
    EXPECT_EQ(w->client_cols, 5);
    EXPECT_EQ(w->client_rows, 3);
    EXPECT_EQ(w->frame_width, 1);
    win_clear(w, nullptr, 0, 7, 'x');
    win_show(w, 40, 10, 1);
    EXPECT_EQ(ch_at(40 + k.corner_a_col, 10 + k.corner_a_row), '.') << "side " << k.side;
    EXPECT_EQ(ch_at(40 + k.corner_b_col, 10 + k.corner_b_row), '.') << "side " << k.side;
    // A row of 6 and a column of 4 share one cell, which makes 9; the two transparent corners
    // leave 7.
    int shadow_cells = 0;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 6; ++c) shadow_cells += ch_at(40 + c, 10 + r) == '#';
    // A row of 5 and a column of 3 shadow cells, one of them shared or
    // lying in a transparent corner.
    EXPECT_EQ(shadow_cells, 7) << "side " << k.side;
    expect_consistent("sides");
    win_destroy(&w);
    win_destroy(&back);
  }
}

TEST_F(WinTest, CentredPlacementRoundsDown) {
  Window* a = filled(20, 5, 'a', 0x07);
  Window* b = filled(21, 6, 'b', 0x07);
  win_show(a, -1, -1, 1);
  // (80 - 20) / 2 = 30 and (25 - 5) / 2 = 10; for b, 59 / 2 and 19 / 2 round down to 29 and 9.
  EXPECT_EQ(a->left, 30);
  EXPECT_EQ(a->top, 10);
  EXPECT_EQ(a->right, 49);
  win_show(b, -1, -1, 1);
  EXPECT_EQ(b->left, 29);
  EXPECT_EQ(b->top, 9);
  EXPECT_EQ(b->screen_offset, 9 * 160 + 29 * 2);
}

TEST_F(WinTest, BorderStyles) {
  struct Case {
    int h, v;
    unsigned char tl, hz, tr, vt, br, bl;
  };
  // S and D in either case choose single and double lines. With '*' as the horizontal value both
  // values are drawn as plain characters, the horizontal one in the corners too, so the 'S' beside
  // '*' is just a letter.
  const Case cases[] = {
      {'S', 'S', 218, 196, 191, 179, 217, 192}, {'s', 'd', 214, 196, 183, 186, 189, 211},
      {'d', 's', 213, 205, 184, 179, 190, 212}, {'D', 'D', 201, 205, 187, 186, 188, 200},
      {'*', '|', '*', '*', '*', '|', '*', '*'}, {'*', 'S', '*', '*', '*', 'S', '*', '*'},
  };
  for (const Case& k : cases) {
    Window* w = nullptr;
    ASSERT_GT(win_create(&w, 6, 4), 0);
    BorderStyle style = {0, 0, 0, 0};
    ASSERT_EQ(win_border(w, &style, k.h, k.v, 14, 1), 0) << char(k.h) << char(k.v);
    auto at = [w](int c, int r) { return w->cells[r * 6 + c] & 0xFF; };
    EXPECT_EQ(at(0, 0), k.tl) << char(k.h) << char(k.v);
    EXPECT_EQ(at(2, 0), k.hz);
    EXPECT_EQ(at(5, 0), k.tr);
    EXPECT_EQ(at(0, 1), k.vt);
    EXPECT_EQ(at(5, 2), k.vt);
    EXPECT_EQ(at(5, 3), k.br);
    EXPECT_EQ(at(0, 3), k.bl);
    EXPECT_EQ(at(3, 3), k.hz);
    EXPECT_EQ(w->cells[0] >> 8, 0x1E);
    EXPECT_EQ(w->client, w->cells + 6 + 1);
    EXPECT_EQ(w->client_cols, 4);
    EXPECT_EQ(w->client_rows, 2);
    EXPECT_EQ(w->frame_width, 2);
    EXPECT_EQ(style.hstyle, k.h);
    EXPECT_EQ(style.fg, 14);
    // The window keeps the address of the caller's struct, so the struct has to live as long as
    // the window uses it.
    EXPECT_EQ(w->border, &style);
    win_destroy(&w);
  }
}

TEST_F(WinTest, BorderRefusesLineStyleWithUnknownVertical) {
  Window* w = nullptr;
  win_create(&w, 6, 4);
  // A horizontal line style needs a line style for the vertical too; a refused call leaves cells,
  // client area and border pointer as they were.
  EXPECT_EQ(win_border(w, nullptr, 'D', 'x', 7, 0), -1);
  EXPECT_EQ(w->cells[0], 0);
  EXPECT_EQ(w->client_cols, 6);
  EXPECT_EQ(w->frame_width, 0);
  EXPECT_EQ(w->border, nullptr);
}

TEST_F(WinTest, BorderTakesMissingValuesFromStyle) {
  Window* w = nullptr;
  win_create(&w, 5, 3);
  BorderStyle style = {4, 7, 'd', 'd'};
  win_border(w, &style, -1, -1, -1, -1);
  // Each -1 takes its value from the style: double lines, and 7 * 16 + 4 = 0x74.
  EXPECT_EQ(w->cells[0], scr_make_cell(201, 0x74));
}

TEST_F(WinTest, BorderAfterShadowRingsTheRemainingArea) {
  Window* w = nullptr;
  win_create(&w, 30, 6);
  win_shadow(w, nullptr, 3, 0, 219);
  win_border(w, nullptr, 's', 's', 0, 15);
  // Side 3: the frame starts one column right; client 1 row, 2 columns in.
  EXPECT_EQ(w->cells[1] & 0xFF, 218);
  EXPECT_EQ(w->cells[29] & 0xFF, 191);
  EXPECT_EQ(w->cells[4 * 30 + 29] & 0xFF, 217);
  EXPECT_EQ(w->cells[5 * 30 + 0] & 0xFF, 219);
  EXPECT_EQ(w->client, w->cells + 30 + 2);
  EXPECT_EQ(w->client_cols, 27);
  EXPECT_EQ(w->client_rows, 3);
  EXPECT_EQ(w->frame_width, 3);
  // The window cursor counts border and shadow.
  win_show(w, 10, 10, 1);
  win_gotoxy(w, 3, 1);
  // win_gotoxy counts from the client: left edge 10, column 3, one for the border, one for the
  // left shadow. The shadow row is at the bottom, so it adds nothing to the row.
  EXPECT_EQ(headless_cursor_col(), 10 + 3 + 1 + 1);
  EXPECT_EQ(headless_cursor_row(), 10 + 1 + 1 + 0);
  EXPECT_EQ(w->cur_col, 3);
}

TEST_F(WinTest, ClearAndRecolourUseAndStorePair) {
  Window* w = nullptr;
  win_create(&w, 6, 4);
  win_border(w, nullptr, 'S', 'S', 0, 7);
  ColourPair pair = {14, 1};
  // The first -1 takes the foreground 14 from the pair, the given background 4 replaces its 1, and
  // the character -1 means a blank.
  win_clear(w, &pair, -1, 4, -1);
  EXPECT_EQ(pair.fg, 14);
  EXPECT_EQ(pair.bg, 4);
  EXPECT_EQ(w->colours, &pair);
  EXPECT_EQ(w->client[0], scr_make_cell(' ', 0x4E));
  EXPECT_EQ(w->cells[0] & 0xFF, 218);  // frame untouched
  win_show(w, 0, 0, 1);
  // win_putc counts from the window's corner, frame included, so 1, 1 is the first client cell.
  win_putc(w, 1, 1, 14, 4, 'Q');
  win_recolour(w, 15, 2);
  EXPECT_EQ(pair.fg, 15);
  EXPECT_EQ(pair.bg, 2);
  EXPECT_EQ(headless_cell(1, 1), scr_make_cell('Q', 0x2F));  // shown: repainted at once
  EXPECT_EQ(attr_at(0, 0), 0x70);
}

TEST_F(WinTest, ScrollMovesClientRowsAndClampsBlankFill) {
  Window* w = nullptr;
  win_create(&w, 8, 5);
  win_border(w, nullptr, 'S', 'S', 7, 0);
  win_clear(w, nullptr, 7, 0, ' ');
  for (int r = 0; r < 3; ++r) win_putc(w, 1, r + 1, 7, 0, '0' + r);
  win_show(w, 0, 0, 1);
  // client points into cells, so a step of one row is the full window width of 8, not the client
  // width of 6.
  auto client_ch = [w](int r) { return w->client[r * w->cols] & 0xFF; };

  // Positive counts move the rows up; the freed bottom row is blank in the colours given, 1 * 16 +
  // 7 = 0x17.
  EXPECT_EQ(win_scroll(w, 1, 7, 1), 0);
  EXPECT_EQ(client_ch(0), '1');
  EXPECT_EQ(client_ch(1), '2');
  EXPECT_EQ(w->client[2 * 8], scr_make_cell(' ', 0x17));
  EXPECT_EQ(ch_at(1, 1), '1');  // on screen at once
  // Down two from '1', '2', blank: only '1' stays, in the last row.
  EXPECT_EQ(win_scroll(w, -2, 7, 0), 0);
  EXPECT_EQ(client_ch(0), ' ');
  EXPECT_EQ(client_ch(1), ' ');
  EXPECT_EQ(client_ch(2), '1');
  // 100 is more than the 3 client rows, so the whole client is blanked.
  EXPECT_EQ(win_scroll(w, 100, 0, 4), 0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(w->client[r * 8 + c], scr_make_cell(' ', 0x40));
  EXPECT_EQ(w->cells[0] & 0xFF, 218);  // the frame does not scroll
  win_scroll(w, -100, 0, 2);
  EXPECT_EQ(w->client[0], scr_make_cell(' ', 0x20));
}

TEST_F(WinTest, ScrollKeepsCursorState) {
  Window* w = filled(4, 4, 'x', 7);
  scr_cursor(1);
  win_scroll(w, 1, 7, 0);
  EXPECT_EQ(headless_cursor_visible(), 1);
  scr_cursor(0);
  win_scroll(w, 1, 7, 0);
  EXPECT_EQ(headless_cursor_visible(), 0);
}

int g_pad_lines = 0;
int fake_pad_scroll(Window*, int lines) {
  g_pad_lines += lines;
  return 85;
}
Pad* g_detached = nullptr;
void fake_pad_detach(Pad* p) { g_detached = p; }

TEST_F(WinTest, ScrollAndDestroyWithPadGoThroughHooks) {
  Window* w = filled(10, 5, 'x', 7);
  Pad* pad = reinterpret_cast<Pad*>(&g_pad_lines);  // never dereferenced here
  w->pad = pad;
  win_pad_scroll_hook = fake_pad_scroll;
  win_pad_detach_hook = fake_pad_detach;
  // With a pad the count reaches the hook as given, not cut to the window's 5 rows.
  EXPECT_EQ(win_scroll(w, 1000, 7, 0), 85);
  EXPECT_EQ(g_pad_lines, 1000);
  EXPECT_EQ(w->client[0] & 0xFF, 'x');  // the window's own cells do not move
  win_destroy(&w);
  EXPECT_EQ(g_detached, pad);
  win_pad_scroll_hook = nullptr;
  win_pad_detach_hook = nullptr;
}

TEST_F(WinTest, CaptureBecomesBackdropBehindEverything) {
  scr_clear(14, 0);
  scr_puts(0, 0, 15, 1, "captured");
  EXPECT_EQ(scr_capture(80, 25), 2000);
  Window* bd = win_levels[kWinBackdropLevel];
  ASSERT_NE(bd, nullptr);
  EXPECT_EQ(bd->level, kWinBackdropLevel);
  EXPECT_EQ(win_levels[1], bd);  // directly behind the (no) deepest window
  EXPECT_EQ(win_depth, 0);

  Window* a = filled(10, 3, 'a', 0x07);
  Window* b = filled(10, 3, 'b', 0x07);
  win_show(a, 0, 0, 1);
  EXPECT_EQ(win_levels[2], bd);
  win_show(b, 5, 0, 4);
  // The backdrop's second entry follows win_depth: it is at 5 behind b, and its old place at 2 is
  // empty again.
  EXPECT_EQ(win_levels[5], bd);
  EXPECT_EQ(win_levels[2], nullptr);
  expect_consistent("backdrop");
  win_hide(a);
  // b moved from 4 to 3, so the backdrop's entry is now at 4.
  EXPECT_EQ(win_levels[4], bd);
  EXPECT_EQ(bd->level, kWinBackdropLevel);
  // b still covers column 5 onwards, so five letters show and then its 'b'.
  EXPECT_EQ(text_at(0, 0, 6), "captub");  // the backdrop shows through again
  expect_consistent("backdrop after hide");
  win_hide(b);
  EXPECT_EQ(text_at(0, 0, 8), "captured");
  // The deepest ordinary level and back.
  win_show(a, 0, 0, 1);
  win_show(b, 5, 0, 254);
  EXPECT_EQ(win_depth, 254);
  expect_consistent("backdrop behind level 254");
  win_hide(b);
  expect_consistent("backdrop after hiding level 254");
  win_hide(a);

  // A second capture replaces the backdrop; the old one is just released.
  scr_puts(0, 1, 15, 1, "second");
  EXPECT_EQ(scr_capture(80, 25), 2000);
  EXPECT_NE(win_levels[kWinBackdropLevel], nullptr);
  int backdrops = 0;
  for (Window* w : win_slots) backdrops += w && w->level == kWinBackdropLevel;
  EXPECT_EQ(backdrops, 1);
  Window* c = filled(3, 3, 'c', 0x07);
  win_show(c, 0, 1, 1);
  win_hide(c);
  EXPECT_EQ(text_at(0, 1, 6), "second");
  expect_consistent("second capture");
}

TEST_F(WinTest, BadLevelsAndSecondBackdropAreRefused) {
  Window* w = filled(4, 4, 'w', 0x07);
  EXPECT_EQ(win_show(w, 0, 0, 0), -1);
  EXPECT_EQ(win_show(w, 0, 0, 256), -1);
  EXPECT_EQ(w->level, 0);
  scr_capture(80, 25);
  // Refused because the captured backdrop holds that level; further down bd can take it again once
  // it is empty.
  EXPECT_EQ(win_show(w, 0, 0, kWinBackdropLevel), -1);
  // Hiding the backdrop itself empties both of its entries.
  Window* bd = win_levels[kWinBackdropLevel];
  win_show(w, 0, 0, 1);
  EXPECT_EQ(win_levels[2], bd);
  EXPECT_EQ(win_hide(bd), 0);
  EXPECT_EQ(win_levels[2], nullptr);
  EXPECT_EQ(win_levels[kWinBackdropLevel], nullptr);
  expect_consistent("backdrop hidden");
  EXPECT_EQ(win_show(bd, 0, 0, kWinBackdropLevel), 0);
  EXPECT_EQ(win_levels[2], bd);
  expect_consistent("backdrop shown again");
}

TEST_F(WinTest, DestroyedBackdropLeavesScreenAndMapClean) {
  scr_puts(0, 0, 15, 1, "kept");
  scr_capture(80, 25);
  Window* bd = win_levels[kWinBackdropLevel];
  win_destroy(&bd);
  EXPECT_EQ(text_at(0, 0, 4), "kept");
  // A slot number left in the map would point to a window that is gone.
  for (uint8_t o : win_owner_map) ASSERT_EQ(o, 0);
  for (Window* w : win_levels) ASSERT_EQ(w, nullptr);
}

TEST_F(WinTest, RandomShowHideKeepsMapAndScreenConsistent) {
  // The fixed seed gives the same sequence on each run, so the step named in a failure message can
  // be reached again.
  std::mt19937 rng(12345);
  // With a full backdrop each cell has an owner, so expect_consistent compares the whole screen.
  scr_capture(80, 25);
  std::vector<Window*> ws(12, nullptr);
  for (size_t i = 0; i < ws.size(); ++i) {
    const int cols = 3 + static_cast<int>(rng() % 30);
    const int rows = 3 + static_cast<int>(rng() % 10);
    ASSERT_GT(win_create(&ws[i], cols, rows), 0);
    if (rng() % 2) win_shadow(ws[i], nullptr, 1 + static_cast<int>(rng() % 4), 0x08, 177);
    if (rng() % 2) win_border(ws[i], nullptr, 'D', 'S', 15, 1);
    win_clear(ws[i], nullptr, 15, static_cast<int>(i % 8), 'a' + static_cast<int>(i));
  }
  for (int step = 0; step < 400; ++step) {
    Window* w = ws[rng() % ws.size()];
    if (w->level) {
      win_hide(w);
    } else {
      // Keeps the window on the screen: for one 30 columns wide, col runs from 0 to 50.
      const int col = static_cast<int>(rng() % (81 - w->cols));
      const int row = static_cast<int>(rng() % (26 - w->rows));
      const int level = 1 + static_cast<int>(rng() % 6);
      win_show(w, col, row, level);
    }
    // w may have just been hidden; the text must then go to its cells alone and not to the screen.
    if (rng() % 5 == 0) win_puts(w, 1, 1, 14, 4, "zz");
    expect_consistent(("step " + std::to_string(step)).c_str());
    // A failed ASSERT leaves only expect_consistent, so the loop has to stop itself.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
