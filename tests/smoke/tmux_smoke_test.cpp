// The real korvil binary in a real terminal: tmux runs it detached in an
// 80 x 25 window, the test passes the title screen, waits for the main menu,
// quits with Q and checks that the program ended and left the terminal in its
// normal modes; and SIGTERM sent while the DOS shell runs ends the program
// the same way. Skipped where tmux is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class TmuxSession {
 public:
  TmuxSession() : tmux_("tmux -L korvil-smoke-" + std::to_string(getpid()) + " -f /dev/null ") {}
  ~TmuxSession() { run(tmux_ + "kill-server"); }
  bool start(const std::string& shell_command) {
    return std::system((tmux_ + "new-session -d -s korvil -x 80 -y 25 " + quote("sh -c " + quote(shell_command)))
                           .c_str()) == 0;
  }
  std::string screen() { return run(tmux_ + "capture-pane -p -t korvil:0"); }
  void keys(const std::string& key) { run(tmux_ + "send-keys -t korvil:0 " + key); }
  // Polls the window until it shows text, for up to seconds.
  bool wait_for(const std::string& text, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  bool wait_for_any_text(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (screen().find_first_not_of(" \n") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  std::string tmux_;
};

// The stty -a output in the window: canonical input and echo are back on
// (raw mode would show -icanon -echo).
void expect_normal_modes(const std::string& after) {
  EXPECT_EQ(after.find("-icanon"), std::string::npos) << after;
  EXPECT_EQ(after.find("-echo "), std::string::npos) << after;
  EXPECT_NE(after.find("icanon"), std::string::npos) << after;
}

TEST(TmuxSmoke, StartsShowsMainMenuAndQuitsCleanly) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const std::string binary = std::string(KORVIL_BINARY_DIR) + "/korvil";
  ASSERT_EQ(access(binary.c_str(), X_OK), 0) << binary << " is missing: build the korvil target first";

  char tmpl[] = "/tmp/korvil-smoke-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;

  TmuxSession tmux;
  // The shell stays a moment after korvil so that the window can be read;
  // stty shows whether the terminal's modes came back.
  const std::string inner = "cd " + quote(dir) + " && ASAN_OPTIONS=detect_leaks=0 " + quote(binary) +
                            "; echo EXITED $?; stty -a; sleep 5";
  ASSERT_TRUE(tmux.start(inner));

  ASSERT_TRUE(tmux.wait_for_any_text(10)) << "nothing on the screen";
  // Any key leaves the title screen.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tmux.keys("Space");
  ASSERT_TRUE(tmux.wait_for("Korvil Main", 10)) << "no main menu:\n" << tmux.screen();

  tmux.keys("Q");
  ASSERT_TRUE(tmux.wait_for("EXITED", 10)) << "korvil did not end:\n" << tmux.screen();
  const std::string after = tmux.screen();
  EXPECT_NE(after.find("EXITED 0"), std::string::npos) << after;
  EXPECT_NE(after.find("Please remember to backup your data files ..."), std::string::npos) << after;
  expect_normal_modes(after);
  EXPECT_TRUE(std::filesystem::exists(dir + "/korvil.ini")) << "korvil.ini not created in " << dir;

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST(TmuxSmoke, SigtermWhileTheDosShellRunsEndsKorvil) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash for the shells";
  const std::string binary = std::string(KORVIL_BINARY_DIR) + "/korvil";
  const std::string check = std::string(KORVIL_BINARY_DIR) + "/tools/korvil-check";
  ASSERT_EQ(access(binary.c_str(), X_OK), 0) << binary << " is missing: build the korvil target first";

  char tmpl[] = "/tmp/korvil-smoke-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;

  TmuxSession tmux;
  // An interactive outer shell with job control runs korvil as a job of its
  // own, as a user's terminal does; the DOS shell is an interactive bash,
  // which takes the terminal for its own process group. korvil takes the
  // place of a shell that wrote down its process id.
  ASSERT_TRUE(tmux.start("cd " + quote(dir) + " && exec bash --norc --noprofile -i"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string command = "ASAN_OPTIONS=detect_leaks=0 SHELL=/bin/bash sh -c " +
                              quote("echo $$ > korvil.pid; exec " + quote(binary)) + "; echo EXITED $?; stty -a";
  tmux.keys(quote(command) + " Enter");
  ASSERT_TRUE(tmux.wait_for("Brenmoor", 10)) << "no title screen:\n" << tmux.screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tmux.keys("Space");
  ASSERT_TRUE(tmux.wait_for("Korvil Main", 10)) << "no main menu:\n" << tmux.screen();
  // A catalogue to check afterwards: Database Utilities, Create NEW database.
  tmux.keys("d");
  tmux.keys("n");
  ASSERT_TRUE(tmux.wait_for("PRESS <ESC> key NOW!", 10)) << tmux.screen();
  tmux.keys("C-d");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  tmux.keys("r");
  ASSERT_TRUE(tmux.wait_for("Korvil Main", 10)) << tmux.screen();
  tmux.keys("h");
  ASSERT_TRUE(tmux.wait_for("Type 'EXIT' to return to Korvil", 10)) << tmux.screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // bash is at its prompt

  pid_t pid = 0;
  std::ifstream(dir + "/korvil.pid") >> pid;
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // The DOS shell is left open: five seconds later korvil has ended (not
  // been stopped by job control) with the status of SIGTERM.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const std::string after = tmux.screen();
  EXPECT_NE(after.find("EXITED 143"), std::string::npos) << after;
  EXPECT_EQ(after.find("Stopped"), std::string::npos) << after;
  if (kill(pid, 0) == 0) {
    kill(pid, SIGKILL);
    ADD_FAILURE() << "korvil is still there";
  }
  expect_normal_modes(after);
  // The catalogue was closed properly.
  const int status = std::system((quote(check) + " " + quote(dir + "/korvil") + " >/dev/null 2>&1").c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the catalogue does not check sound";

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// scripts/start.sh (what scripts/run.sh starts after the build) runs the
// program in the user's data directory, made when missing, and says where;
// the directory it was started in gets nothing, and a relative --drive path
// still names the directory the user meant.
TEST(TmuxSmoke, StartScriptKeepsTheDataInTheUsersDataDirectory) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const std::string binary = std::string(KORVIL_BINARY_DIR) + "/korvil";
  ASSERT_EQ(access(binary.c_str(), X_OK), 0) << binary << " is missing: build the korvil target first";
  char tmpl[] = "/tmp/korvil-smoke-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::filesystem::create_directories(dir + "/work/floppy");
  std::ofstream(dir + "/work/floppy/ONE.TXT") << "one";
  const std::string data = dir + "/xdg/korvil";

  TmuxSession tmux;
  const std::string script = std::string(KORVIL_SOURCE_DIR) + "/scripts/start.sh";
  const std::string inner = "cd " + quote(dir + "/work") + " && ASAN_OPTIONS=detect_leaks=0 KORVIL_BUILD_DIR=" +
                            quote(KORVIL_BINARY_DIR) + " XDG_DATA_HOME=" + quote(dir + "/xdg") + " " + quote(script) +
                            " --drive A=floppy; echo EXITED $?; sleep 5";
  ASSERT_TRUE(tmux.start(inner));
  ASSERT_TRUE(tmux.wait_for("Brenmoor", 10)) << "no title screen:\n" << tmux.screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tmux.keys("Space");
  ASSERT_TRUE(tmux.wait_for("Korvil Main", 10)) << "no main menu:\n" << tmux.screen();
  // Catalog a Diskette: create the catalogue, an empty form, the filter
  // and the insert prompt; the Disk Information shows drive A:'s one file.
  tmux.keys("c");
  ASSERT_TRUE(tmux.wait_for("Press any key", 10)) << tmux.screen();
  tmux.keys("Space");
  ASSERT_TRUE(tmux.wait_for("Do you wish to create?", 10)) << tmux.screen();
  tmux.keys("y");
  ASSERT_TRUE(tmux.wait_for("Enter Diskette Label Info", 10)) << tmux.screen();
  tmux.keys("F1");
  ASSERT_TRUE(tmux.wait_for("Enter FILTER", 10)) << tmux.screen();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.wait_for("Insert DISKETTE into Drive A:", 10)) << tmux.screen();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.wait_for("Files: 1", 10)) << tmux.screen();
  tmux.keys("n");
  ASSERT_TRUE(tmux.wait_for("Enter Diskette Label Info", 10)) << tmux.screen();
  tmux.keys("Escape");
  ASSERT_TRUE(tmux.wait_for("Korvil Main", 10)) << tmux.screen();
  tmux.keys("q");
  ASSERT_TRUE(tmux.wait_for("EXITED", 10)) << "korvil did not end:\n" << tmux.screen();
  const std::string after = tmux.screen();
  EXPECT_NE(after.find("EXITED 0"), std::string::npos) << after;
  EXPECT_NE(after.find("data directory (the catalogue, korvil.ini, korvil.prn):\n  " + data + "\n"), std::string::npos)
      << after;
  for (const char* name : {"korvil.ini", "KORVIL.DB", "KORVIL.IDX"}) {
    EXPECT_TRUE(std::filesystem::exists(data + "/" + name)) << name;
    EXPECT_FALSE(std::filesystem::exists(dir + "/work/" + name)) << name;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
