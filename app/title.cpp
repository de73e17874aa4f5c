// The title screen.
#include "app/title.h"

#include <cstring>
#include <string>

#include "app/app.h"
#include "screen/kbd.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

namespace {

constexpr int kTiles = 6;
constexpr int kTileCols = 10;
constexpr int kTileRows = 6;
const int kTileCol[kTiles] = {5, 17, 29, 41, 53, 65};
const int kTileRow[kTiles] = {4, 6, 5, 7, 5, 4};

// The letters K O R V I L, four rows of eight cells each: '#' a full block,
// '"' an upper half block, ',' a lower half block.
const char* const kLetters[kTiles][4] = {
    {"##  ,#\" ", "##,#\"   ", "##\"#,   ", "##  \"#, "},
    {" ,####, ", "##    ##", "##    ##", " \"####\" "},
    {"##\"\"\"#, ", "##,,,#\" ", "##  \"#, ", "##    ##"},
    {"##    ##", "\"#,  ,#\"", " \"#,,#\" ", "  \"##\"  "},
    {"  ####  ", "   ##   ", "   ##   ", "  ####  "},
    {"##      ", "##      ", "##      ", "####### "},
};

constexpr int kFullCols = 79;
constexpr int kFullRows = 24;
constexpr int kCreditRow = 22;
constexpr int kMarqueeRow = 4;
constexpr int kTrackCol = 15;
constexpr int kTrackWidth = 50;
constexpr int kEntryCol = 65;
// Cells the marquee writes: from the track's start up to the entry column.
constexpr int kMarqueeWidth = kEntryCol - kTrackCol + 1;
constexpr int kRuleFirstRow = 5;
constexpr int kRuleLastRow = 12;

const char kBanner[] =
    "<<<<Korvil Ver 3.00 ---- Floppy disk cataloging/labeling system.  Now supporting 3.5 in. and 5-1/4 in. "
    "labels >>>>";

BorderStyle g_full_frame = {15, 0, 'S', 'S'};
BorderStyle g_tile_frame = {0, 11, 'S', 'S'};

std::string rule() { return std::string(65, '\xC4'); }

void fill_tile(Window* w, int letter) {
  win_border(w, &g_tile_frame, -1, -1, -1, -1);
  win_clear(w, nullptr, clr_blue, clr_lightcyan, ' ');
  for (int r = 0; r < 4; ++r) {
    char row[9];
    for (int c = 0; c < 8; ++c) {
      const char ch = kLetters[letter][r][c];
      row[c] = ch == '#' ? '\xDB' : ch == '"' ? '\xDF' : ch == ',' ? '\xDC' : ' ';
    }
    row[8] = '\0';
    win_puts(w, 1, r + 1, clr_blue, clr_lightcyan, row);
  }
}

// True when a key is waiting: the title ends at the step it came in.
bool key_waiting() { return kbd_bios(1) != 0; }

// One credit line centred on the bottom row, then everything climbs a line.
// False when a key ends the title.
bool credit(Window* full, const char* text, int fg, int row = kCreditRow) {
  if (text) win_puts(full, -1, row, fg, clr_black, text);
  win_scroll(full, 1, clr_white, clr_black);
  snd_delay(kTitleCreditMs);
  return !key_waiting();
}

// The credit lines, each with its colour; a null text is an empty line.
struct Credit {
  const char* text;  // null: the rule
  int fg;
};

// False when a key ended the title during the credits.
bool credits(Window* full) {
  const std::string r = rule();
  const char* const kRule = nullptr;
  const char* const kBlank = "";
  const Credit lines[] = {
      {kRule, clr_white},     {kRule, clr_lightcyan}, {kRule, clr_darkgrey}, {kRule, clr_lightcyan},
      {kRule, clr_darkgrey},  {kRule, clr_lightcyan}, {kRule, clr_darkgrey}, {kRule, clr_lightcyan},
      {kRule, clr_white},
      {"O N E   I N   A   S E R I E S   O F   H O M E   L I B R A R Y", clr_lightgreen},
      {"M A N A G E M E N T   P R O G R A M S", clr_lightgreen},
      {kRule, clr_white},     {kRule, clr_lightcyan}, {"Brenmoor>_", clr_lightmagenta},
      {kBlank, clr_white},    {kBlank, clr_white},    {kBlank, clr_white},
  };
  if (!credit(full, "Brenmoor>_ Presents", clr_lightgreen, kCreditRow - 1)) return false;
  for (const Credit& line : lines) {
    const char* text = line.text == kRule ? r.c_str() : (*line.text ? line.text : nullptr);
    if (!credit(full, text, line.fg)) return false;
  }
  win_puts(full, kTrackCol, kMarqueeRow, clr_white, clr_blue, std::string(kTrackWidth, ' ').c_str());
  return true;
}

// One step of the marquee: the banner's first character stands at column
// pos; the cells from the track's start to the entry column show what of
// the banner falls there.
void marquee(Window* full, int pos) {
  const int length = static_cast<int>(std::strlen(kBanner));
  std::string cells(kMarqueeWidth, ' ');
  for (int i = 0; i < kMarqueeWidth; ++i) {
    const int k = kTrackCol + i - pos;
    if (k >= 0 && k < length) cells[static_cast<size_t>(i)] = kBanner[k];
  }
  win_puts(full, kTrackCol, kMarqueeRow, clr_yellow, clr_blue, cells.c_str());
}

void colour_cycle(Window* full, Window* const* tiles, int step) {
  const std::string r = rule();
  for (int row = kRuleFirstRow; row <= kRuleLastRow; ++row)
    win_puts(full, -1, row, (row + step) % 16, clr_black, r.c_str());
  for (int i = 0; i < kTiles; ++i) win_recolour(tiles[i], (i + step) % 16, clr_lightcyan);
}

void animate(Window* full, Window* const* tiles) {
  const int length = static_cast<int>(std::strlen(kBanner));
  int pos = kEntryCol + 1;
  for (int step = 1;; ++step) {
    --pos;
    if (pos + length <= kTrackCol) pos = kEntryCol + 1;  // passed: enter again with nothing shown
    marquee(full, pos);
    colour_cycle(full, tiles, step);
    snd_delay(kTitleStepMs);
    if (key_waiting()) return;
  }
}

}  // namespace

void title_screen() {
  Window* full = nullptr;
  Window* tiles[kTiles] = {};
  bool ok = true;
  for (int i = 0; i < kTiles && ok; ++i) ok = win_create(&tiles[i], kTileCols, kTileRows) > 0;
  if (ok) ok = win_create(&full, kFullCols, kFullRows) > 0;
  if (!ok) {
    for (Window*& t : tiles)
      if (t) win_destroy(&t);
    if (full) win_destroy(&full);
    app_exit(kExitFailure, "\n\nNot enough memory\n");
  }
  win_border(full, &g_full_frame, -1, -1, -1, -1);
  win_clear(full, nullptr, clr_white, clr_black, ' ');
  for (int i = 0; i < kTiles; ++i) fill_tile(tiles[i], i);
  win_show(full, 0, 0, 1);
  for (int i = 0; i < kTiles; ++i) win_show(tiles[i], kTileCol[i], kTileRow[i], 1);

  if (credits(full)) animate(full, tiles);

  kbd_bios(0);
  win_scroll(full, kFullRows, clr_white, clr_blue);
  for (Window* t : tiles) win_hide(t);
  win_hide(full);
  for (Window*& t : tiles) win_destroy(&t);
  win_destroy(&full);
}
