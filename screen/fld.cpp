// The line editor: overwrite-only editing of one field straight on the
// screen, and the bracketed input fields of the dialogs built on it.
#include "screen/fld.h"

#include <cstdio>
#include <cstring>

#include "screen/kbd.h"
#include "screen/scr.h"
#include "screen/text.h"

namespace {

constexpr int kWorkSize = kFldMaxWidth + 1;
constexpr int kDialogFields = 6;

struct ExitKey {
  int key;
  int code;
};
// The keys that end an edit and the code each returns.
constexpr ExitKey kExitKeys[] = {
    {kKeyEnter, kFldEnter}, {kKeyTab, kFldTab},   {kKeyEsc, kFldEsc},
    {kKeyCtrlD, kFldCtrlD}, {kKeyCtrlP, kFldCtrlP}, {kKeyCtrlW, kFldCtrlW},
    {kKeyUp, kFldUp},       {kKeyDown, kFldDown}, {kKeyF1, kFldF1},
};

// Whether a mode takes character ch (32..255: code page 437 above 127 too).
bool mode_accepts(int mode, int ch) {
  switch (mode) {
    case kFldModeName:
      return ch == ' ' || (ch >= ':' && ch <= 'z');
    case kFldModeNumber:
      return (ch >= '0' && ch <= '9') || ch == '-';
    default:
      return true;
  }
}

// One edit session: the field's place, the working copy and the cursor.
class Editor {
 public:
  Editor(int col, int row, int width, const char* buffer, int mode)
      : x0_(col - 1), y_(row - 1), w_(width), mode_(mode) {
    std::memset(text_, 0, sizeof text_);
    std::strncpy(text_, buffer, static_cast<size_t>(w_));
    len_ = static_cast<int>(std::strlen(text_));
    fg_ = clr_white;
    bg_ = clr_blue;
  }

  int run(char* buffer) {
    scr_cursor(1);
    scr_puts(x0_, y_, fg_, bg_, text_);
    pos_ = len_ < w_ - 1 ? len_ : w_ - 1;
    for (;;) {
      place_cursor();
      int key = kbd_getkey();
      for (const ExitKey& e : kExitKeys) {
        if (key == e.key) {
          std::memcpy(buffer, text_, static_cast<size_t>(len_) + 1);
          scr_cursor(0);
          return e.code;
        }
      }
      if (key >= 32 && key <= 255) {
        type(key);
      } else if (key == kKeyUntypeable) {
        snd_error();
      } else if (key == kKeyRight) {
        if (pos_ < len_ && pos_ < w_ - 1) ++pos_;
      } else if (key == kKeyLeft) {
        if (pos_ > 0) {
          --pos_;
        } else {
          snd_error();
        }
      } else if (key == kKeyHome) {
        pos_ = 0;
      } else if (key == kKeyEnd) {
        if (pos_ >= w_ - 1) {
          snd_error();
        } else {
          pos_ = len_ < w_ - 1 ? len_ : w_ - 1;
        }
      } else if (key == kKeyDel) {
        clear(buffer);
      } else if (key == kKeyBackspace) {
        backspace();
      }
      // Anything else is ignored.
    }
  }

 private:
  void place_cursor() { scr_gotoxy(x0_ + pos_, y_); }

  void show(int at, char ch) {
    char s[2] = {ch, '\0'};
    scr_puts(x0_ + at, y_, fg_, bg_, s);
  }

  void type(int ch) {
    if (!mode_accepts(mode_, ch)) {
      snd_error();
      return;
    }
    if (pos_ == 0 && mode_ != kFldModeVerbatim && ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
    if (mode_ == kFldModeSecret) ch = '*';
    text_[pos_] = static_cast<char>(ch);
    if (pos_ == len_) ++len_;
    show(pos_, static_cast<char>(ch));
    if (pos_ < w_ - 1) ++pos_;
  }

  void clear(char* buffer) {
    char blanks[kWorkSize];
    std::memset(blanks, kFldBlank, static_cast<size_t>(w_));
    blanks[w_] = '\0';
    scr_puts(x0_, y_, fg_, bg_, blanks);
    std::memset(text_, 0, sizeof text_);
    buffer[0] = '\0';
    len_ = 0;
    pos_ = 0;
  }

  // Drops the last character, whose cell becomes blank.
  void drop_last() {
    text_[--len_] = '\0';
    show(len_, kFldBlank);
  }

  void backspace() {
    if (len_ == 0) {
      show(0, kFldBlank);
      snd_error();
      return;
    }
    if (pos_ == w_ - 1) {
      // On the last cell: a character there goes and the cursor stays;
      // an empty last cell takes the character before it.
      bool filled = len_ == w_;
      drop_last();
      if (!filled) --pos_;
      return;
    }
    if (pos_ == 0) return;  // at the start of a text: nothing to take
    if (pos_ == len_) {
      drop_last();
      --pos_;
      return;
    }
    // Inside the text: the character under the cursor goes and the rest
    // closes up; the cell freed at the end shows a blank.
    std::memmove(text_ + pos_, text_ + pos_ + 1, static_cast<size_t>(len_ - pos_));
    --len_;
    scr_puts(x0_, y_, fg_, bg_, text_);
    show(len_, kFldBlank);
    --pos_;
  }

  int x0_, y_;  // screen cell of the first character
  int w_;
  int mode_;
  int fg_ = 0, bg_ = 0;
  char text_[kWorkSize];
  int len_ = 0;
  int pos_ = 0;
};

}  // namespace

int fld_edit(int col, int row, int width, char* buffer, int mode) {
  if (width < 1 || !buffer) return -1;
  if (width > kFldMaxWidth) width = kFldMaxWidth;
  Editor ed(col, row, width, buffer, mode);
  return ed.run(buffer);
}

int fld_prompt(int row, int col, int width, char* buffer, int mode, int index, int kind) {
  if (width > kFldMaxWidth) width = kFldMaxWidth;
  if (width < 1) return index;
  char line[kWorkSize + 3];
  if (kind == kFldKindDiskTitle) {
    std::snprintf(line, sizeof line, "[%.*s^%.*s]", 15, "_______________", 14, "______________");
  } else {
    char blanks[kWorkSize];
    std::memset(blanks, kFldBlank, static_cast<size_t>(width));
    blanks[width] = '\0';
    std::snprintf(line, sizeof line, "[%s]", blanks);
  }
  scr_puts(col, row, 15, 1, line);
  int code = fld_edit(col + 2, row + 1, width, buffer, mode);
  char fill[kWorkSize];
  std::memset(fill, code == kFldEnter ? '.' : ' ', static_cast<size_t>(width));
  fill[width] = '\0';
  std::snprintf(line, sizeof line, " %s ", fill);
  scr_puts(col, row, clr_blue, clr_white, line);
  scr_puts(col + 1, row, clr_blue, clr_white, buffer);
  if (code == kFldEnter) return index + 1;
  return fld_next(index, code);
}

int fld_prompt_desc(const FieldDesc* table, int index, int left, int top) {
  const FieldDesc& d = table[index];
  return fld_prompt(d.row + top, d.col + left, d.width, d.buffer, d.mode, index, d.field);
}

int fld_next(int index, int code) {
  switch (code) {
    case kFldTab:
    case kKeyEnter:
    case kFldDown:
      return index >= kDialogFields - 1 ? 0 : index + 1;
    case kFldUp:
      return index <= 0 ? kDialogFields - 1 : index - 1;
    case kFldCtrlD:
    case kFldCtrlP:
    case kFldCtrlW:
    case kKeyEsc:
    case kFldEsc:
    case kFldF1:
      return code;
    default:
      return index;
  }
}
