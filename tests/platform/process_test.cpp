// Ctrl-C's signal and the fatal exit through the application's handler.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/process.h"

namespace {

volatile std::sig_atomic_t g_breaks = 0;
void count_break(int sig) {
  if (sig == SIGINT) g_breaks = g_breaks + 1;
}

TEST(ProcessTest, CaughtInterruptCallsTheHandlerEveryTime) {
  g_breaks = 0;
  ASSERT_EQ(plat_catch_break(count_break), 0);
  std::raise(SIGINT);
  std::raise(SIGINT);  // still caught: no re-arming needed
  EXPECT_EQ(g_breaks, 2);
  ASSERT_EQ(plat_catch_break(nullptr), 0);
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// The handler shows what it was given through its exit status.
void exit_handler(int status, const char* message) {
  std::fprintf(stderr, "handler %d %s", status, message ? message : "(none)");
  std::exit(status + 100);
}

// A handler that returns: the fatal exit still ends the process.
void returning_handler(int, const char*) { std::fputs("returned", stderr); }

TEST(ProcessTest, FatalExitGoesThroughTheApplicationsHandler) {
  EXPECT_EXIT(
      {
        plat_set_exit_handler(exit_handler);
        plat_fatal_exit(5, "out of memory");
      },
      testing::ExitedWithCode(105), "handler 5 out of memory");
  EXPECT_EXIT(
      {
        plat_set_exit_handler(returning_handler);
        plat_fatal_exit(6, nullptr);
      },
      testing::ExitedWithCode(6), "returned");
  EXPECT_EXIT(
      {
        plat_set_exit_handler(nullptr);
        plat_fatal_exit(7, "bye\n");
      },
      testing::ExitedWithCode(7), "");
}

}  // namespace
