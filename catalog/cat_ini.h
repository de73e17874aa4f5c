// What korvil.ini holds (one line: data path, printer number, label type),
// read by one rule for the program (app/config.h) and the shell commands.
#pragma once

#include <string>

// What korvil.ini holds, as read: the path is everything before the last two
// numbers, so a path with blanks survives a write and a read. have_* tell
// which parts were present; a number that is not one digit reads as -1.
struct CfgIniLine {
  std::string path;
  bool have_path = false;
  int printer = 0;
  bool have_printer = false;
  int label = 0;
  bool have_label = false;
};
CfgIniLine cfg_parse_ini(const std::string& text);
