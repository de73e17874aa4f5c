// The command-line options: drives, printer, help, version and bad input.
#include "platform/options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos_path.h"

namespace {

// What one parse produced: go_on is 1 when the program should carry on and 0 when it should end
// with status, which is 0 after help or version and 2 after bad input.
struct Result {
  int go_on;
  int status;
  std::string out, err;
};

// Parses args as main would receive them. They are taken by value because argv needs writable
// strings that live through the call.
Result run(std::vector<std::string> args) {
  args.insert(args.begin(), "korvil");
  std::vector<char*> argv;
  // Runs after the insert above, which may move the strings, and by reference, since pointers into
  // copies would dangle.
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null that main's argv has; args.size() below does not count it.
  argv.push_back(nullptr);
  // Drives are shared by the whole process, so one row's --drive would otherwise still hold in the
  // next.
  dos_reset_drives();
  Result r{};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  r.go_on = plat_parse_options(static_cast<int>(args.size()), argv.data(), &r.status);
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

std::string cwd() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : "";
}

TEST(Options, Drives) {
  // Drive 0 is A:. With no options C: is the host root and A: has none, shown as an empty string.
  // Either case of letter and a colon after it are accepted, a trailing slash is dropped, the last
  // setting of a letter wins, and a relative path starts from the current directory.
  const struct {
    std::vector<std::string> args;
    int drive;
    std::string root;
  } rows[] = {
      {{}, 2, "/"},
      {{}, 0, ""},
      {{"--drive", "A=/mnt/floppy"}, 0, "/mnt/floppy"},
      {{"--drive", "a=/mnt/floppy/"}, 0, "/mnt/floppy"},
      {{"--drive=B:=/srv/b"}, 1, "/srv/b"},
      {{"--drive", "C=/home/user"}, 2, "/home/user"},
      {{"--drive", "D=/x", "--drive", "D=/y"}, 3, "/y"},
      {{"--drive", "E=/no/such/dir"}, 4, "/no/such/dir"},  // read later as not ready
      {{"--drive", "F=data"}, 5, cwd() + "/data"},
  };
  for (const auto& row : rows) {
    std::string joined;
    for (const std::string& a : row.args) joined += a + " ";
    const Result r = run(row.args);
    EXPECT_EQ(r.go_on, 1) << joined << r.err;
    EXPECT_EQ(r.status, 0) << joined;
    EXPECT_EQ(r.err, "") << joined;
    EXPECT_EQ(dos_drive_root(row.drive), row.root) << joined;
  }
}

TEST(Options, HelpAndVersion) {
  Result r = run({"--help"});
  EXPECT_EQ(r.go_on, 0);
  EXPECT_EQ(r.status, 0);
  for (const char* opt : {"--drive LETTER=PATH", "--printer SINK", "--help", "--version"})
    EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
  r = run({"--version"});
  EXPECT_EQ(r.go_on, 0);
  EXPECT_EQ(r.status, 0);
  // Compares the whole output, so an extra line would fail, whereas the help text is searched for
  // its option names.
  EXPECT_EQ(r.out, "korvil 3.00\n");
  // Help wins wherever it stands, after options already applied.
  r = run({"--drive", "A=/tmp", "--help"});
  EXPECT_EQ(r.go_on, 0);
  EXPECT_EQ(r.status, 0);
}

TEST(Options, PrinterAccepted) {
  // An empty sink is a value and is accepted, unlike --printer with nothing after it, which ends
  // with status 2 below.
  for (std::vector<std::string> args : {std::vector<std::string>{"--printer", "/dev/null"},
                                        {"--printer=|lpr -P x"}, {"--printer", ""}}) {
    const Result r = run(args);
    EXPECT_EQ(r.go_on, 1) << args.back();
    EXPECT_EQ(r.err, "") << args.back();
  }
}

TEST(Options, BufferCount) {
  const struct {
    std::vector<std::string> args;
    // 0 stands for no --buffers given. Both ends of the range are covered: 4 and 65536 pass here,
    // 3 and 65537 are refused below.
    int buffers;
  } rows[] = {{{}, 0}, {{"--buffers", "22"}, 22}, {{"--buffers=4"}, 4}, {{"--buffers", "65536"}, 65536}};
  for (const auto& row : rows) {
    const Result r = run(row.args);
    EXPECT_EQ(r.go_on, 1) << r.err;
    EXPECT_EQ(plat_option_buffers(), row.buffers);
  }
}

TEST(Options, BadInputExitsWithStatus2) {
  // "--buffers=" and "--buffers" fail differently: the first has an empty value and is a bad
  // count, the second has no value at all.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } rows[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"-x"}, "unknown option '-x'"},
      {{"data.db"}, "unexpected argument 'data.db'"},
      {{"--drive"}, "option '--drive' needs a value"},
      {{"--printer"}, "option '--printer' needs a value"},
      {{"--drive", "A"}, "bad drive 'A'"},
      {{"--drive", "A="}, "bad drive 'A='"},
      {{"--drive", "=/tmp"}, "bad drive '=/tmp'"},
      {{"--drive", "AB=/tmp"}, "bad drive 'AB=/tmp'"},
      {{"--drive", "1=/tmp"}, "bad drive '1=/tmp'"},
      {{"--drive=?:=/tmp"}, "bad drive '?:=/tmp'"},
      {{"--buffers"}, "option '--buffers' needs a value"},
      {{"--buffers", "3"}, "bad count '3' for --buffers"},
      {{"--buffers=65537"}, "bad count '65537'"},
      {{"--buffers", "12x"}, "bad count '12x'"},
      {{"--buffers="}, "bad count ''"},
  };
  for (const auto& row : rows) {
    std::string joined;
    for (const std::string& a : row.args) joined += a + " ";
    const Result r = run(row.args);
    EXPECT_EQ(r.go_on, 0) << joined;
    EXPECT_EQ(r.status, 2) << joined;
    // The message is searched for as a part of stderr, which must also point to --help, while
    // stdout stays empty.
    EXPECT_NE(r.err.find(row.message), std::string::npos) << joined << " -> " << r.err;
    EXPECT_NE(r.err.find("korvil --help"), std::string::npos) << joined;
    EXPECT_EQ(r.out, "") << joined;
  }
}

}  // namespace

namespace {

// The directory the program was started from stays the DOS start-up
// directory whatever the drives say: a relative DOS name leads there.
TEST(Options, StartUpDirectoryStaysCurrent) {
  // A writable array, because mkdtemp replaces the X's in place.
  char tmpl[] = "/tmp/korvil-opt-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string top = tmpl, start = top + "/Start Here", dos = top + "/dos", other = top + "/other";
  for (const std::string& d : {start, dos, other}) ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  const std::string before = cwd();
  ASSERT_EQ(chdir(start.c_str()), 0);
  // A drive that holds the start directory becomes current, and C: comes before A: when both do.
  // If none holds it, it becomes the root of the next free letter: with C: and D: set elsewhere
  // that is E:, number 4.
  const struct {
    std::vector<std::string> args;
    int drive;         // current afterwards
    std::string root;  // its host directory
  } rows[] = {
      {{"--drive", "C=" + dos}, 3, start},                       // outside every drive: D:
      {{"--drive", "C=" + dos, "--drive", "D=" + other}, 4, start},  // the next free letter
      {{"--drive", "C=" + top}, 2, top},                         // inside C:, below its root
      {{"--drive", "A=" + top}, 2, "/"},                         // C: still the host root
      {{"--drive", "C=" + dos, "--drive", "B=" + top}, 1, top},  // the only drive holding it
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args.back());
    const Result r = run(row.args);
    EXPECT_EQ(r.go_on, 1) << r.err;
    EXPECT_EQ(dos_get_drive(), row.drive);
    EXPECT_EQ(dos_drive_root(row.drive), row.root);
    std::string host;
    EXPECT_EQ(dos_to_host("korvil.ini", &host), 0);
    // The same host path is expected for every row, whichever drive became current.
    EXPECT_EQ(host, start + "/korvil.ini");
  }
  // Leaves the directory before it is removed, since later tests in this process use the current
  // directory too.
  ASSERT_EQ(chdir(before.c_str()), 0);
  dos_reset_drives();
  // top comes last because rmdir removes only empty directories.
  for (const std::string& d : {start, dos, other, top}) rmdir(d.c_str());
}

}  // namespace
