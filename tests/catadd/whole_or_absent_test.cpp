// A diskette catalogued in detail is in the catalogue whole (its header and
// one file record per entry) or not at all: when the program is killed at
// any moment of the run, and when the disk fills up in the middle of it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "catadd_fixture.h"
#include "testsupport/fake_file_ops.h"

namespace catadd_test {
namespace {

using app_test::row_text;

constexpr size_t kMoreFiles = 300;
constexpr size_t kEntries = 10 + kMoreFiles;  // the fixture's ten and these

class WholeOrAbsent : public CatAddTest {
 protected:
  void SetUp() override {
    CatAddTest::SetUp();
    for (size_t i = 0; i < kMoreFiles; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%03zu.TXT", i);
      app_test::write_file(disk_ / name, "x");
    }
  }
  // Empty when every diskette has one header and, in detail, exactly its
  // entries as file records, and no file record is without its header;
  // else what is wrong. *disks counts the diskettes.
  static std::string check(int* disks) {
    std::map<std::string, std::pair<int, size_t>> by_disk;
    std::map<std::string, std::string> kind;
    for (const Stored& s : stored()) {
      auto& d = by_disk[s.diskno + "/" + s.disktray];
      if (s.header == "H") {
        ++d.first;
        kind[s.diskno + "/" + s.disktray] = s.rec_type;
      } else {
        ++d.second;
      }
    }
    std::string out;
    *disks = 0;
    for (const auto& [disk, n] : by_disk) {
      *disks += n.first;
      const size_t want = kind[disk] == "D" ? kEntries : 0;
      if (n.first != 1 || n.second != want)
        out += "disk " + disk + ": " + std::to_string(n.first) + " header(s), " + std::to_string(n.second) +
               " file records\n";
    }
    return out;
  }
  // The stages of one diskette stored in detail, without comments, from
  // the main menu to the end of the program.
  void catalogue_disk7() {
    enter_add_mode();
    stage(disk7_form());
    read_disk(keys("y"));
    store_detail_plainly();
    leave_and_quit();
  }
};

// The program (run headless in a child) is killed with SIGKILL at random
// moments of the detail run; the next open plays the journal back.
TEST_F(WholeOrAbsent, DetailCataloguingKilledAtRandomMoments) {
  auto child = [this]() -> pid_t {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      catalogue_disk7();
      run_korvil();
      _exit(0);
    }
    return pid;
  };
  // How long a whole run takes, to spread the kills over it.
  auto start = std::chrono::steady_clock::now();
  pid_t pid = child();
  ASSERT_GT(pid, 0);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  int disks = 0;
  ASSERT_EQ(check(&disks), "");
  ASSERT_EQ(disks, 1) << "the run without a kill stores the diskette";

  std::mt19937 rng(53);
  int present = 0, absent = 0;
  for (int run = 0; run < 10; ++run) {
    remove_catalogue();
    const auto delay = std::chrono::microseconds(rng() % static_cast<unsigned>(whole.count() + 1));
    SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " of " + std::to_string(whole.count()) + " us");
    pid = child();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(delay);
    kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    if (!catalogue_exists()) continue;
    EXPECT_EQ(check(&disks), "");
    (disks ? present : absent) += 1;
    expect_sound_catalogue();
  }
  EXPECT_GT(present + absent, 0) << "no kill came after the catalogue was made";
}

// The disk fills up while the file records are stored: the error box, and
// nothing of the diskette is in the catalogue.
TEST_F(WholeOrAbsent, DetailCataloguingOnADiskThatFillsUp) {
  for (const int64_t writes_left : {0, 9, 60}) {
    SCOPED_TRACE(std::to_string(writes_left) + " writes before the disk is full");
    restart();
    remove_catalogue();
    auto faults = std::make_shared<FaultFileOps>(file_ops_posix());
    enter_add_mode();
    stage(disk7_form());
    read_disk(keys("y"));
    stage(keys("dn"));
    stage([faults, writes_left] {
      faults->reset();
      faults->disk_full_after(writes_left);
      file_ops_set(faults.get());
    }, keys("n"));
    stage([] {
      EXPECT_TRUE(on_row(4, "ERROR ERROR")) << row_text(4);
      file_ops_set(nullptr);
    }, keys(" "));
    stage([] {
      EXPECT_EQ(at_place(kDisknoPlace), "8") << "the next form";
      EXPECT_EQ(mode_count(), "0000000");
    }, {kWordEsc});
    stage(keys("q"));
    run();
    int disks = 0;
    EXPECT_EQ(check(&disks), "");
    EXPECT_EQ(disks, 0);
  }
}

}  // namespace
}  // namespace catadd_test
