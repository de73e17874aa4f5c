// A short notice for the person at the keyboard from a layer that has no
// screen (a directory listing that ran out of memory). The screen installs
// the bottom bar's message line as the handler when it opens; without one a
// notice goes nowhere (the shell commands report through their own results).
#pragma once

using PlatNoticeFn = void (*)(const char* text);
void plat_set_notice(PlatNoticeFn fn);
void plat_notice(const char* text);
