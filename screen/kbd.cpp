// Key reading and the speaker's stand-in (the terminal bell).
#include "screen/kbd.h"

#include <cstring>

#include "terminal/platform.h"

int16_t kbd_last = 0;

namespace {

constexpr int kCtrlZ = 26;
constexpr int kCtrlC = 3;
constexpr int kToneFloorMs = 75;

// A key kbd_bios (1) looked at: it stays "in the buffer" until read.
int g_pending = -1;

// The key word as the standard keyboard service reports it: the enhanced
// keyboard's grey cursor keys (character 0xE0 with a scan code) read like
// their numeric-pad twins, character 0.
int standard_word(int word) {
  word &= 0xFFFF;
  if ((word & 0xFF) == 0xE0 && (word >> 8) != 0) word &= 0xFF00;
  return word;
}

int next_word() {
  if (g_pending >= 0) {
    const int word = g_pending;
    g_pending = -1;
    return word;
  }
  for (;;) {
    const int word = plat_key_wait(-1);
    if (word >= 0) return standard_word(word);
    // A wait without time limit ends without a key only while no screen is
    // open (keys need scr_init first); do not spin the processor meanwhile.
    plat_sleep_ms(10);
  }
}

}  // namespace

int kbd_code_of_word(int key_word) {
  const int word = standard_word(key_word);
  const int ch = word & 0xFF;
  return ch == 0 ? -(word >> 8) : ch;
}

int kbd_getkey() {
  const int code = kbd_code_of_word(next_word());
  kbd_last = static_cast<int16_t>(code);
  return code == kCtrlZ ? -1 : code;
}

KbdBreakHook kbd_break_hook = nullptr;

namespace {
// True (and the hook told) when word is Ctrl-C and a break hook is set.
bool is_break(int word) {
  if ((word & 0xFF) != kCtrlC || !kbd_break_hook) return false;
  kbd_break_hook();
  return true;
}
}  // namespace

int kbd_bios(int function) {
  switch (function) {
    case 0:
      for (;;) {
        const int word = next_word();
        if (!is_break(word)) return word;
      }
    case 1:
      while (g_pending < 0 && plat_key_ready()) {
        const int word = plat_key_wait(0);
        if (word < 0) break;
        if (!is_break(standard_word(word))) g_pending = standard_word(word);
      }
      return g_pending >= 0 ? g_pending : 0;
    default:
      return 0;
  }
}

void snd_delay(int ms) {
  if (ms <= 0) return;
  plat_flush();
  plat_sleep_ms(ms);
}

void snd_tone(int frequency, int ms) {
  if (frequency != 0) {
    if (ms < kToneFloorMs) ms = kToneFloorMs;
    plat_beep();
  }
  snd_delay(ms);
}

void snd_click() { snd_tone(1000, 100); }

int kbd_ask(const char* accepted) {
  for (;;) {
    const int key = kbd_getkey();
    const int up = key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
    if (up > 0 && up < 128 && std::strchr(accepted, up)) return up;
    snd_error();
  }
}

bool kbd_ask_yes_no() { return kbd_ask("YN") == 'Y'; }

void snd_error() {
  snd_tone(800, 40);
  snd_delay(100);
  snd_tone(400, 90);
}
