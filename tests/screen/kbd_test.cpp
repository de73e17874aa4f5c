/*
 * Exercises keyboard reading and tones on the headless terminal, where tests queue 16-bit key
 * words holding a scan code in the high byte and a character in the low one. The words come back
 * through kbd_getkey as key codes or through kbd_bios as words, both drawing on one queue. A
 * kbd_getkey on an empty queue ends the process unless a hook supplies a key, so tests push keys
 * before they read.
 */
#include "terminal/platform.h"
#include "terminal/scancodes.h"
#include "screen/kbd.h"
#include "screen/text.h"
#include "screen_fixture.h"

namespace {

using KbdTest = ScreenTest;

TEST_F(KbdTest, KeyWordsBecomeCodes) {
  struct Case {
    int word;
    int code;
    int last;
  };
  // A word without a character gives its negated scan code in kbd_last: 0x3B00 gives -0x3B, or
  // -59. The low byte 0xE0 counts as no character beside a scan code, so 0x48E0 reads like 0x4800,
  // but 0x00E0 is character 0xE0.
  const Case cases[] = {
      {0x3B00, kKeyF1, -59},     {0x4400, kKeyF10, -68},     {0x0F00, kKeyShiftTab, -15},
      {0x1F00, kKeyAltS, -31},   {0x2300, kKeyAltH, -35},    {0x2C1A, kKeyCtrlZ, 26},
      {0x1C0D, kKeyEnter, 13},   {0x011B, kKeyEsc, 27},      {0x0E08, kKeyBackspace, 8},
      {0x2E03, kKeyCtrlC, 3},    {0x4800, kKeyUp, -72},      {0x48E0, kKeyUp, -72},
      {0x5100, kKeyPgDn, -81},   {0x5300, kKeyDel, -83},     {0x1E61, 'a', 'a'},
      {0x0082, 0x82, 0x82},      {0x00E0, 0xE0, 0xE0},       {0x0F09, kKeyTab, 9},
  };
  // Everything is queued before the first read, so the loop below checks the order of the queue
  // too.
  for (const Case& k : cases) headless_push_key(k.word);
  for (const Case& k : cases) {
    EXPECT_EQ(kbd_getkey(), k.code) << std::hex << "word 0x" << k.word;
    EXPECT_EQ(kbd_last, k.last) << std::hex << "word 0x" << k.word;
  }
}

TEST_F(KbdTest, BiosReadsWordsAndPeeksWithoutTaking) {
  EXPECT_EQ(kbd_bios(1), 0);
  headless_push_key(0x4800);
  headless_push_text("x");
  EXPECT_EQ(kbd_bios(1), 0x4800);
  EXPECT_EQ(kbd_bios(1), 0x4800);
  EXPECT_EQ(kbd_bios(0), 0x4800);
  EXPECT_EQ(kbd_bios(1), 0x2D78);
  EXPECT_EQ(kbd_getkey(), 'x');  // the peeked key is read by either reader
  EXPECT_EQ(kbd_bios(2), 0);
  headless_push_key(0x50E0);  // a grey cursor key reads like the pad's
  EXPECT_EQ(kbd_bios(0), 0x5000);
  EXPECT_EQ(headless_keys_left(), 0);
}

int g_breaks = 0;

TEST_F(KbdTest, CtrlCBreaksTheBiosReaderButReachesGetkey) {
  g_breaks = 0;
  kbd_break_hook = [] { ++g_breaks; };
  headless_push_key(0x2E03);
  headless_push_key(0x1E61);
  EXPECT_EQ(kbd_bios(0), 0x1E61);  // the Ctrl-C went to the hook
  EXPECT_EQ(g_breaks, 1);
  headless_push_key(0x2E03);
  EXPECT_EQ(kbd_bios(1), 0);  // a peek takes a waiting Ctrl-C out as well
  EXPECT_EQ(g_breaks, 2);
  headless_push_key(0x2E03);
  EXPECT_EQ(kbd_getkey(), 3);  // console input returns it as a key
  EXPECT_EQ(g_breaks, 2);
  kbd_break_hook = nullptr;
  headless_push_key(0x2E03);
  EXPECT_EQ(kbd_bios(0), 0x2E03);  // no handler: an ordinary key word
}

TEST_F(KbdTest, PushTextUsesUsLayoutScanCodes) {
  struct Case {
    int ch;
    int word;
  };
  // Shift changes only the low byte: 'a' and 'A' share scan code 0x1E. Character 0x82 has scan
  // code 0.
  const Case cases[] = {
      {'a', 0x1E61}, {'A', 0x1E41}, {'z', 0x2C7A}, {'1', 0x0231}, {'0', 0x0B30}, {' ', 0x3920},
      {'\r', 0x1C0D}, {'\x1b', 0x011B}, {'\b', 0x0E08}, {'\t', 0x0F09}, {'-', 0x0C2D}, {'?', 0x353F},
      {'"', 0x2822}, {'~', 0x297E}, {'\\', 0x2B5C}, {4, 0x2004}, {0x82, 0x0082}, {127, 0x0E7F},
  };
  for (const Case& k : cases) {
    headless_push_text(std::string(1, static_cast<char>(k.ch)));
    EXPECT_EQ(kbd_bios(0), k.word) << "char " << k.ch;
    EXPECT_EQ(pc_scan_code_for_char(k.ch), k.word >> 8) << "char " << k.ch;
  }
}

TEST_F(KbdTest, TonesRingAndWait) {
  const uint64_t t0 = plat_monotonic_ms();
  snd_tone(0, 40);
  EXPECT_EQ(plat_monotonic_ms() - t0, 40u);  // silence: no floor
  EXPECT_EQ(headless_beeps(), 0);
  snd_tone(1000, 10);
  // The 10 ms asked for are raised to 75, and t0 still counts the 40 ms of silence.
  EXPECT_EQ(plat_monotonic_ms() - t0, 40u + 75u);
  EXPECT_EQ(headless_beeps(), 1);
  const uint64_t t1 = plat_monotonic_ms();
  snd_error();
  EXPECT_EQ(plat_monotonic_ms() - t1, 265u);
  EXPECT_EQ(headless_beeps(), 3);
  const uint64_t t2 = plat_monotonic_ms();
  snd_click();
  EXPECT_EQ(plat_monotonic_ms() - t2, 100u);
  EXPECT_EQ(headless_beeps(), 4);
}

int g_starved_calls = 0;
int supply_esc() {
  ++g_starved_calls;
  return 0x011B;
}

TEST_F(KbdTest, StarvedQueueUsesHookOrEndsTheProcess) {
  headless_set_starved_hook(supply_esc);
  EXPECT_EQ(kbd_getkey(), kKeyEsc);
  EXPECT_EQ(g_starved_calls, 1);
  headless_set_starved_hook(nullptr);
  EXPECT_EQ(plat_key_wait(30), -1);  // a timed wait just runs out
  scr_puts(0, 0, 7, 0, "WAITING HERE");
  // The death test runs in a child process, so the exit does not end this one; (.|\n)* spans the
  // lines between the message and the screen text.
  EXPECT_EXIT(kbd_getkey(), ::testing::ExitedWithCode(1), "key queue is empty(.|\n)*WAITING HERE");
}

}  // namespace
