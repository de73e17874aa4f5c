// Keyboard and sound. kbd_getkey is the application's key reader: the
// character code of an ordinary key, minus the scan code of an extended key
// (function and cursor keys, Alt combinations). kbd_bios returns the raw key
// word (scan code * 256 + character code) and serves only the menu loop.
#pragma once

#include <cstdint>

// ---- codes returned by kbd_getkey ------------------------------------------
constexpr int kKeyCtrlC = 3;
constexpr int kKeyCtrlD = 4;
constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;
constexpr int kKeyCtrlP = 16;
constexpr int kKeyCtrlW = 23;
constexpr int kKeyEsc = 27;
constexpr int kKeyCtrlZ = -1;  // 26 is returned as -1
constexpr int kKeyShiftTab = -15;
constexpr int kKeyAltS = -31;
constexpr int kKeyAltH = -35;
constexpr int kKeyF1 = -59;
constexpr int kKeyF2 = -60;
constexpr int kKeyF3 = -61;
constexpr int kKeyF4 = -62;
constexpr int kKeyF5 = -63;
constexpr int kKeyF6 = -64;
constexpr int kKeyF7 = -65;
constexpr int kKeyF8 = -66;
constexpr int kKeyF9 = -67;
constexpr int kKeyF10 = -68;
constexpr int kKeyHome = -71;
constexpr int kKeyUp = -72;
constexpr int kKeyPgUp = -73;
constexpr int kKeyLeft = -75;
constexpr int kKeyRight = -77;
constexpr int kKeyEnd = -79;
constexpr int kKeyDown = -80;
constexpr int kKeyPgDn = -81;
constexpr int kKeyIns = -82;
constexpr int kKeyDel = -83;
// A character typed that code page 437 does not hold (kPlatKeyUntypeable).
constexpr int kKeyUntypeable = -255;

// ---- key words returned by kbd_bios ----------------------------------------
constexpr uint16_t kKwHome = 0x4700;
constexpr uint16_t kKwEnd = 0x4F00;
constexpr uint16_t kKwUp = 0x4800;
constexpr uint16_t kKwDown = 0x5000;
constexpr uint16_t kKwPgUp = 0x4900;
constexpr uint16_t kKwPgDn = 0x5100;
constexpr uint16_t kKwEnter = 0x1C0D;
constexpr uint16_t kKwEsc = 0x011B;
constexpr uint16_t kKwF1 = 0x3B00;

// The last code read by kbd_getkey (26 for Ctrl-Z, before it becomes -1).
extern int16_t kbd_last;

// Waits for a key and returns its code as above.
int kbd_getkey();
// Waits for one of the letters in accepted (given in upper case; either case
// is taken); any other key sounds the error tune and is read over, as every
// question of the program does. Returns the letter in upper case.
int kbd_ask(const char* accepted);
// kbd_ask("YN") == 'Y'.
bool kbd_ask_yes_no();
// 0: waits for a key and returns its key word; 1: the waiting key's word
// without taking it, 0 when none waits; 2: the shift-state byte (0 here: a
// terminal does not report shift keys on their own).
int kbd_bios(int function);
// Converts a key word to the code kbd_getkey returns (without the Ctrl-Z rule).
int kbd_code_of_word(int key_word);

// Ctrl-C is the break key for the menus and the critical-error prompt: a
// Ctrl-C read by kbd_bios is taken out of the input and reported to this
// hook (the application's break handler) instead of being returned.
// kbd_getkey, like the console input it stands for, returns it as code 3.
using KbdBreakHook = void (*)();
extern KbdBreakHook kbd_break_hook;

// ---- sound ------------------------------------------------------------------
// Sounds the speaker (the terminal bell) for ms (at least 75 ms when f != 0);
// f = 0 is silence for exactly ms.
void snd_tone(int frequency, int ms);
// Waits ms milliseconds (really waits; the screen is flushed first).
void snd_delay(int ms);
// 1000 Hz for 100 ms: the question sound.
void snd_click();
// The error tune: 800 Hz 75 ms, 100 ms pause, 400 Hz 90 ms.
void snd_error();
