// Key reading and the speaker's stand-in (the terminal bell).
#include "screen/kbd.h"

#include "platform/platform.h"

int16_t kbd_last = 0;

namespace {

constexpr int kCtrlZ = 26;
constexpr int kToneFloorMs = 75;

// A key kbd_bios (1) looked at: it stays "in the buffer" until read.
int g_pending = -1;

int next_word() {
  if (g_pending >= 0) {
    const int word = g_pending;
    g_pending = -1;
    return word;
  }
  for (;;) {
    const int word = plat_key_wait(-1);
    if (word >= 0) return word & 0xFFFF;
  }
}

}  // namespace

int kbd_code_of_word(int key_word) {
  const int ch = key_word & 0xFF;
  const int scan = (key_word >> 8) & 0xFF;
  // 0xE0 with a scan code is the enhanced keyboard's form of a grey cursor key.
  if (ch == 0 || (ch == 0xE0 && scan != 0)) return -scan;
  return ch;
}

int kbd_getkey() {
  const int code = kbd_code_of_word(next_word());
  kbd_last = static_cast<int16_t>(code);
  return code == kCtrlZ ? -1 : code;
}

int kbd_bios(int function) {
  switch (function) {
    case 0:
      return next_word();
    case 1:
      if (g_pending < 0 && plat_key_ready()) {
        const int word = plat_key_wait(0);
        if (word >= 0) g_pending = word & 0xFFFF;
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

void snd_error() {
  snd_tone(800, 40);
  snd_delay(100);
  snd_tone(400, 90);
}
