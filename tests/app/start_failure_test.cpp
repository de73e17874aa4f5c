// Korvil started without a terminal to draw on: it says so and ends with a
// failure status, so that a script or service starting it sees the failure.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

TEST(StartFailure, NoTerminalEndsWithAFailureStatus) {
  const std::string cmd = "cd /tmp && '" + std::string(KORVIL_BINARY_DIR) + "/korvil' </dev/null 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int st = pclose(p);
  ASSERT_TRUE(WIFEXITED(st)) << out;
  EXPECT_NE(WEXITSTATUS(st), 0) << out;
  EXPECT_NE(out.find("Error in setting video mode .. Aborting"), std::string::npos) << out;
}

}  // namespace
