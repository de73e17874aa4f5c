// Matching a name against a DOS wildcard pattern the way directory searches
// do: "?" one character (or the blank after a short name), "*" the rest of
// the name or the extension field. Names and patterns are compared as given
// (DOS names are upper case). For commands that filter catalogued names.
#pragma once

#include <string>

bool dos_name_matches(const std::string& pattern, const std::string& name);
