#include "platform/dyn_lib.h"

#include <gtest/gtest.h>

namespace {

// A library that is not there and a symbol a library lacks each fail with
// a reason; a present library's symbol is found.
TEST(DynLibTest, OpensLooksUpAndFailsWithAReason) {
  std::string why;
  EXPECT_EQ(dyn_open("libkorvil-not-here.so.0", &why), nullptr);
  EXPECT_NE(why.find("libkorvil-not-here.so.0"), std::string::npos) << why;

  why.clear();
  DynLib* lib = dyn_open("libarchive.so.13", &why);
  ASSERT_NE(lib, nullptr) << why;
  EXPECT_NE(dyn_symbol(lib, "archive_read_new", &why), nullptr) << why;
  EXPECT_EQ(dyn_symbol(lib, "korvil_no_such_symbol", &why), nullptr);
  EXPECT_NE(why.find("korvil_no_such_symbol"), std::string::npos) << why;
  dyn_close(lib);
  EXPECT_EQ(dyn_symbol(nullptr, "archive_read_new", &why), nullptr);
}

}  // namespace
