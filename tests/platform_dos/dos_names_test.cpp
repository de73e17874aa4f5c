/*
 * Runs two tables of names through the DOS naming rules: wildcard matching, then the test for a
 * legal 8.3 name and the cutting of longer ones to fit. No drive is mapped, so these tests do
 * without the DosDrive fixture.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/dos_host.h"

// Name and extension are matched as separate fields of 8 and 3 characters, with short ones padded
// by blanks. "A?C.*" refuses AC.TXT because "?" takes the C and the pattern's C then meets a
// blank.
TEST(DosWildMatch, Table) {
  struct Row {
    const char* pattern;
    const char* name;
    bool match;
  } rows[] = {
      {"*.*", "README.TXT", true},
      {"*.*", "README", true},  // no extension
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*", "README", true},
      {"*", "README.TXT", false},
      {"*.EXE", "KORVIL.EXE", true},
      {"*.EXE", "korvil.exe", true},  // case ignored both ways
      {"*.exe", "KORVIL.EXE", true},
      {"*.EXE", "KORVIL.EX", false},
      {"*.EXE", "KORVIL", false},
      {"*.EXE", "..", false},
      {"A?C.*", "ABC.TXT", true},
      {"A?C.*", "AXC", true},
      {"A?C.*", "AC.TXT", false},
      {"A?C.*", "ABBC.TXT", false},
      {"AB?", "AB", true},  // "?" also matches the blank after a short name
      {"AB?.*", "ABCD.X", false},
      {"F???.*", "FILE.DAT", true},
      {"F???.*", "FOOBAR.DAT", false},
      {"*.?", "A.B", true},
      {"*.?", "A", true},
      {"*.?", "A.BC", false},
      {"R*.T*", "README.TXT", true},
      {"R*X.*", "RANDOM.TXT", true},  // "*" ends the name field: the X is never seen
      {"README.TXT", "readme.txt", true},
      {"LONGFILENAME.TXT", "LONGFILE.TXT", true},  // pattern cut to 8.3 like a name
      {"*.TXT", "A.TXTX", true},                   // names too, extension cut to 3
  };
  for (const auto& r : rows)
    EXPECT_EQ(dos_wild_match(r.pattern, r.name), r.match) << r.pattern << " vs " << r.name;
}

// dos_is_83() accepts only names that already fit, while dos_component_fit() also cuts long parts
// and drops a trailing dot, keeping the case. Illegal characters, a leading dot or a second dot
// are refused by both.
TEST(DosNames, LegalNamesAndComponents) {
  struct Row {
    const char* name;
    bool is_83;
    const char* fitted;  // nullptr: refused as a DOS component
  } rows[] = {
      {"README.TXT", true, "README.TXT"},
      {"readme.txt", true, "readme.txt"},
      {"A", true, "A"},
      {"KORVIL~1.DB", true, "KORVIL~1.DB"},
      {"VERYLONGNAME.TEXT", false, "VERYLONG.TEX"},
      {"a.b.c", false, nullptr},
      {".bashrc", false, nullptr},
      {"FOO.", false, "FOO"},
      {"my file", false, nullptr},
      {"A*B", false, nullptr},
      {"Q?.TXT", false, nullptr},
      {"x+y", false, nullptr},
      {"caf\xc3\xa9", false, nullptr},
      {"$&()-@^_.{}~", true, "$&()-@^_.{}~"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(dos_is_83(r.name), r.is_83) << r.name;
    std::string out;
    bool ok = dos_component_fit(r.name, &out);
    EXPECT_EQ(ok, r.fitted != nullptr) << r.name;
    // EXPECT_EQ does not stop the test, so a wrong success could arrive here with a null fitted,
    // which must not be compared with a string.
    if (ok && r.fitted) {
      EXPECT_EQ(out, r.fitted) << r.name;
    }
  }
}
