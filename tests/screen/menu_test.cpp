#include <cstring>

#include "screen/kbd.h"
#include "screen/menu.h"
#include "screen_fixture.h"

namespace {

using MenuTest = ScreenTest;

const char* const kSetupItems[] = {
    " Printer Selection         ",  // 27 characters
    " Label Type                ",
    " Return                    ",
    nullptr,
};
const int16_t kSetupHot[] = {1, 1, 1};

// Bar and text colours as attributes.
constexpr int kBar = 10 + 16 * 0;
constexpr int kText = 0 + 16 * 15;
constexpr int kHot = 4 + 16 * 15;

TEST_F(MenuTest, SetupMenuGeometry) {
  MenuDef def = menu_std_def("\xB4 Setup Menu \xC3", kSetupItems, kSetupHot);
  Window* w = nullptr;
  ASSERT_EQ(menu_open(&w, &def, 0, 0), 0);
  EXPECT_EQ(w->cols, 30);
  EXPECT_EQ(w->rows, 6);
  EXPECT_EQ(def.last, 2);
  EXPECT_EQ(def.visible, 3);
  EXPECT_EQ(w->menu, &def);
  EXPECT_EQ(w->level, 0);  // built hidden
  auto ch = [w](int c, int r) { return w->cells[r * w->cols + c] & 0xFF; };
  auto attr = [w](int c, int r) { return w->cells[r * w->cols + c] >> 8; };
  // Items from column 2, row 1: shadow on the left, frame after it.
  EXPECT_EQ(ch(2, 1), ' ');
  EXPECT_EQ(ch(3, 1), 'P');
  EXPECT_EQ(ch(3, 3), 'R');
  EXPECT_EQ(ch(1, 0), 218);
  EXPECT_EQ(ch(29, 4), 217);
  EXPECT_EQ(ch(0, 5), 219);  // the shadow row
  EXPECT_EQ(attr(0, 5), 0);
  // Title centred in row 0: (30 - 14) / 2 = 8.
  EXPECT_EQ(ch(8, 0), 0xB4);
  EXPECT_EQ(ch(10, 0), 'S');
  EXPECT_EQ(ch(21, 0), 0xC3);
  // Item 0 carries the bar; the others show their hot letter in red.
  EXPECT_EQ(attr(3, 1), kBar);
  EXPECT_EQ(attr(2, 1), kBar);
  EXPECT_EQ(attr(3, 2), kHot);
  EXPECT_EQ(attr(4, 2), kText);
  EXPECT_EQ(w->cur_row, 0);
}

class MenuRun : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    def_ = menu_std_def("\xB4 Menu \xC3", items_, hot_);
    ASSERT_EQ(menu_open(&w_, &def_, 0, 0), 0);
    ASSERT_EQ(win_show(w_, 10, 5, 1), 0);
  }
  // Screen attribute of the first character of item i (frame at column 11,
  // items from column 12, rows from 6).
  int item_attr(int i, int k = 0) { return attr_at(12 + k, 6 + i); }

  const char* const items_[6] = {" Alpha ", " Beta  ", " Gamma ", " bravo ", " Omega ", nullptr};
  // Beta and bravo share their hot letter; Omega has none.
  int16_t hot_[5] = {1, 1, 1, 1, -1};
  MenuDef def_{};
  Window* w_ = nullptr;
};

TEST_F(MenuRun, ArrowsWrapAndHomeEndEnterChoose) {
  headless_push_key(kKwUp);  // from the first to the last
  headless_push_key(kKwEnter);
  EXPECT_EQ(menu_run(w_), 4);
  EXPECT_EQ(menu_last_key, static_cast<int16_t>(kKwEnter));
  EXPECT_EQ(item_attr(4), kBar);
  EXPECT_EQ(item_attr(0), kText);
  EXPECT_EQ(item_attr(0, 1), kHot);  // the unmarked row gets its hot letter back

  headless_push_key(kKwDown);  // from the last to the first
  headless_push_key(kKwDown);
  headless_push_key(kKwEnter);
  EXPECT_EQ(menu_run(w_), 1);

  headless_push_key(kKwEnd);
  headless_push_key(kKwEnter);
  EXPECT_EQ(menu_run(w_), 4);
  headless_push_key(kKwHome);
  headless_push_key(kKwEsc);   // Esc, PgUp and PgDn do nothing
  headless_push_key(kKwPgUp);
  headless_push_key(kKwPgDn);
  headless_push_key(kKwEnter);
  EXPECT_EQ(menu_run(w_), 0);
  EXPECT_EQ(menu_raw_key, 0);
  EXPECT_EQ(item_attr(0), kBar);
  // The bar stays where it was between runs.
  headless_push_key(kKwEnter);
  EXPECT_EQ(menu_run(w_), 0);
}

TEST_F(MenuRun, HotLettersChooseInEitherCaseFirstMatchWins) {
  struct Case {
    const char* typed;
    int expected;
  };
  // 'o' matches no hot letter (Omega has -1); 'b' picks Beta before bravo.
  const Case cases[] = {{"g", 2}, {"G", 2}, {"b", 1}, {"B", 1}, {"oa", 0}, {"xz\ra", 0}};
  for (const Case& k : cases) {
    headless_push_text(k.typed);
    EXPECT_EQ(menu_run(w_), k.expected) << k.typed;
    EXPECT_EQ(w_->cur_row, k.expected) << k.typed;
  }
  // "xz\r": x and z do nothing, Enter chooses the current row.
  EXPECT_EQ(headless_keys_left(), 1);
  headless_push_key(kKwEnter);
  menu_run(w_);
  // Omega's text is drawn in text colours only.
  for (int k = 0; k < 7; ++k) EXPECT_EQ(item_attr(4, k), kText) << k;
}

TEST_F(MenuRun, SelectOutsideItemsOrOnPlainWindowIsRefused) {
  EXPECT_EQ(menu_select(w_, 3), 3);
  EXPECT_EQ(item_attr(3), kBar);
  EXPECT_EQ(menu_select(w_, 5), -1);
  EXPECT_EQ(menu_select(w_, -1), -1);
  Window* plain = nullptr;
  win_create(&plain, 5, 5);
  EXPECT_EQ(menu_select(plain, 0), -1);
  EXPECT_EQ(menu_run(plain), -1);
}

int g_user_calls = 0;
Window* g_user_window = nullptr;
void count_user(Window* w, int key) {
  ++g_user_calls;
  g_user_window = w;
  EXPECT_EQ(key, kKwPgDn);
}

TEST_F(MenuTest, RawKeysExitKeysAndUserHandler) {
  const char* const items[] = {" One ", " Two ", nullptr};
  const uint16_t exits[] = {kKwEsc, kKwF1, 0};
  MenuKeys keys = menu_std_keys;
  keys.exit_keys = exits;
  MenuDef def = menu_std_def(nullptr, items, nullptr);  // no hot letters, no title
  def.keys = &keys;
  Window* w = nullptr;
  ASSERT_EQ(menu_open(&w, &def, 0, 0), 0);
  EXPECT_EQ(w->cols, 5 + 3);
  EXPECT_EQ(w->rows, 2 + 3);
  win_show(w, 0, 0, 1);

  headless_push_text("t");
  EXPECT_EQ(menu_run(w), 0x1474);
  EXPECT_EQ(menu_raw_key, 1);
  headless_push_key(kKwF1);
  EXPECT_EQ(menu_run(w), -1);
  EXPECT_EQ(menu_raw_key, 0);

  menu_user1 = count_user;
  headless_push_key(kKwPgDn);
  headless_push_key(kKwEsc);
  EXPECT_EQ(menu_run(w), -1);
  EXPECT_EQ(g_user_calls, 1);
  EXPECT_EQ(g_user_window, w);
  menu_user1 = nullptr;
}

TEST_F(MenuTest, GivenHeightLimitsVisibleRows) {
  const char* const items[] = {" a ", " b ", " c ", " d ", nullptr};
  MenuDef def = menu_sort_def("\xB4 Sort \xC3", items, nullptr);
  Window* w = nullptr;
  ASSERT_EQ(menu_open(&w, &def, 20, 5), 0);
  EXPECT_EQ(w->cols, 20);
  EXPECT_EQ(def.visible, 2);  // 5 - 2 frame - 1 shadow
  EXPECT_EQ(def.last, 3);
  EXPECT_EQ(w->client[0], scr_make_cell(' ', 0 + 16 * 15));  // the bar: black on white
  EXPECT_EQ(w->client[w->cols] >> 8, 11 + 16 * 1);
  EXPECT_EQ(w->cells[1] >> 8, 0 + 16 * 11);  // frame on light cyan
  // Heights larger than needed never show rows without an item.
  Window* tall = nullptr;
  MenuDef def2 = menu_std_def(nullptr, items, nullptr);
  ASSERT_EQ(menu_open(&tall, &def2, 0, 20), 0);
  EXPECT_EQ(def2.visible, 4);
}

}  // namespace
