// Runs a part of a test as a user that permission bits apply to. The tests
// run as root in CI, and root reads and writes whatever the bits say; so a
// test of a file or directory that may not be read or written runs that
// part in a forked child which, when it is root, hands the fixture's files
// to the user nobody and becomes that user before it goes on. The child's
// failures are printed as they happen; the parent sees them in its status.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace unprivileged {

// Gives path and everything below it (links themselves, not their
// targets) to uid and gid.
inline bool hand_over(const std::string& path, uid_t uid, gid_t gid) {
  std::error_code ec;
  if (lchown(path.c_str(), uid, gid) != 0) return false;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return true;
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (lchown(it->path().c_str(), uid, gid) != 0) return false;
  return !ec;
}

// Runs body in a child process without root's rights: paths (the fixture's
// temporary directories) become the unprivileged user's first. The test
// fails when the body fails or the rights cannot be given up.
inline void run(const std::vector<std::string>& paths, const std::function<void()>& body) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0) << "fork";
  if (pid == 0) {
    if (geteuid() == 0) {
      const struct passwd* pw = getpwnam("nobody");
      const uid_t uid = pw ? pw->pw_uid : 65534;
      const gid_t gid = pw ? pw->pw_gid : 65534;
      for (const std::string& p : paths)
        if (!hand_over(p, uid, gid)) {
          std::fprintf(stderr, "cannot hand %s over to the unprivileged user\n", p.c_str());
          _exit(3);
        }
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || geteuid() == 0) {
        std::fprintf(stderr, "cannot give up root's rights\n");
        _exit(3);
      }
    }
    body();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged part ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged part failed (its failures are printed above)";
}

}  // namespace unprivileged
