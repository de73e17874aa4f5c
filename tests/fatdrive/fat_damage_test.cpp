// Missing, foreign and damaged images: each gives the critical error DOS
// gives for such media and a DOS error code, never a crash or a hang, and
// Retry reads the medium again.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fat_image.h"
#include "platform/crit.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_host.h"
#include "platform/dos_path.h"

namespace {

using fat_test::put_file;
using fat_test::run;

// Runs the DOS file services against a disk image that is absent, not FAT, patched or cut short,
// and checks the returned error codes and the critical errors raised on the way. The fixture maps
// the image as A: and its scratch directory as D:, while recording_handler logs questions in
// g_codes and takes its answers from g_answer. Tests that need a real file system call make() for
// an intact snapshot, then write altered copies over the image. g_codes grows until it is cleared,
// so an exact comparison needs a clear before the operation.
std::vector<int> g_codes;                // critical errors asked, in order
std::function<int()> g_answer;           // the answer to give (Ignore when empty)
int recording_handler(int code, int /*drive*/) {
  g_codes.push_back(code);
  return g_answer ? g_answer() : kCritIgnore;
}

class FatDamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/korvil_fat_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    img_ = dir_ + "/disk.img";
    dos_reset_drives();
    // The image does not exist yet; mapping succeeds all the same, and its absence shows only when
    // the drive is used.
    ASSERT_EQ(dos_map_drive('A', img_), 0);
    ASSERT_EQ(dos_map_drive('D', dir_), 0);
    g_codes.clear();
    g_answer = nullptr;
    plat_set_crit_handler(recording_handler);
  }
  void TearDown() override {
    plat_set_crit_handler(nullptr);
    dos_reset_drives();
    std::filesystem::remove_all(dir_);
  }
  // A diskette with ONE.TXT (one cluster), TWO.TXT (three clusters) and
  // SUB holding INNER.TXT.
  void make() {
    fat_test::make_image(img_, 1440);
    put_file(img_, dir_, "::/ONE.TXT", 100);
    put_file(img_, dir_, "::/TWO.TXT", 1500);
    run({"mmd", "-i", img_, "::/SUB"});
    put_file(img_, dir_, "::/SUB/INNER.TXT", 10);
    bytes_ = fat_test::read_bytes(img_);
  }
  // Reads the 16-bit start cluster at offset 26 of a root entry. It looks in bytes_, so make()
  // must have run, and fcb must be the blank-padded 11-byte name, such as "ONE     TXT".
  uint32_t first_cluster(const std::string& fcb) const {
    return fat_test::le16(bytes_, fat_test::root_entry(bytes_, fcb) + 26);
  }
  // Returns the code of find first only. The loop then drains the search, and the guard ends it
  // after 10000 steps should a damaged directory never finish.
  int find(const char* pattern) const {
    DosFind f;
    int rc = dos_find_first(pattern, kDosAttrAll, &f);
    int guard = 0;
    while (rc == 0 && dos_find_next(&f) == 0 && ++guard < 10000) {
    }
    return rc;
  }
  int copy(const char* from) const { return dos_copy_file(from, "D:\\OUT.TXT", kDosCopyReplace, 0); }
  bool copied() const { return std::filesystem::exists(dir_ + "/OUT.TXT"); }

  std::string dir_, img_;
  std::vector<uint8_t> bytes_;
};

TEST_F(FatDamageTest, MissingOrForeignImages) {
  // No image: the drive is not ready.
  EXPECT_EQ(find("A:\\*.*"), kDosNotReady);
  EXPECT_EQ(g_codes, std::vector<int>{kCritDriveNotReady});
  DosDiskFree df{};
  EXPECT_EQ(dos_disk_free(1, &df), kDosNotReady);

  // A file that holds no FAT file system, and one whose BPB is broken.
  fat_test::write_bytes(img_, std::vector<uint8_t>(4096, 'k'));
  g_codes.clear();
  EXPECT_EQ(find("A:\\*.*"), kDosUnknownMedia);
  EXPECT_EQ(g_codes, std::vector<int>{kCritUnknownMedia});
  fat_test::write_bytes(img_, std::vector<uint8_t>(100, 0));
  EXPECT_EQ(find("A:\\*.*"), kDosUnknownMedia);
  SKIP_WITHOUT_FAT_TOOLS();
  make();
  const size_t bpb_fields[] = {11, 13, 14, 16, 22};  // bytes per sector, per cluster, reserved, FATs, FAT size
  for (size_t at : bpb_fields) {
    SCOPED_TRACE(at);
    std::vector<uint8_t> b = bytes_;
    b[at] = 0;
    // The one-byte fields at 13 and 16 are just cleared again, while the others lose their high
    // byte too: 11 clears 11 and 12. Clearing 14 along with 13 would damage two fields at once.
    b[at == 13 || at == 16 ? at : at + 1] = 0;
    fat_test::write_bytes(img_, b);
    EXPECT_EQ(find("A:\\*.*"), kDosUnknownMedia);
  }
}

TEST_F(FatDamageTest, RetryReadsTheMediumAgain) {
  SKIP_WITHOUT_FAT_TOOLS();
  make();
  const std::vector<uint8_t> good = bytes_;
  fat_test::write_bytes(img_, std::vector<uint8_t>(4096, 0));
  // The first answer puts a formatted diskette in and retries.
  g_answer = [&] {
    // The image is written before g_answer is cleared, because clearing destroys the closure that
    // holds the captures. With g_answer empty, a second question would get Ignore and show up as
    // an extra code.
    fat_test::write_bytes(img_, good);
    g_answer = nullptr;
    return kCritRetry;
  };
  EXPECT_EQ(find("A:\\*.TXT"), 0);
  EXPECT_EQ(g_codes, std::vector<int>{kCritUnknownMedia});

  // A missing image that turns up while the question is asked makes the
  // drive ready.
  std::filesystem::remove(img_);
  g_codes.clear();
  g_answer = [&] {
    fat_test::write_bytes(img_, good);
    g_answer = nullptr;
    return kCritRetry;
  };
  DosDiskFree df{};
  EXPECT_EQ(dos_disk_free(1, &df), kDosOk);
  EXPECT_EQ(g_codes, std::vector<int>{kCritDriveNotReady});
  EXPECT_EQ(find("A:\\*.TXT"), 0);
}

TEST_F(FatDamageTest, DamagedChainsAndCutImagesFailCleanly) {
  SKIP_WITHOUT_FAT_TOOLS();
  make();
  // Taken from the intact image for the cuts below. Cluster numbers start at 2, so cluster n
  // begins at data_offset + (n - 2) * bps * spc: a cut at (one - 1) keeps ONE.TXT's cluster and
  // drops what follows, and one at (sub - 2) falls exactly where SUB begins.
  const fat_test::Layout l = fat_test::layout_of(bytes_);
  const uint32_t one = first_cluster("ONE     TXT");
  const uint32_t two = first_cluster("TWO     TXT");
  const uint32_t sub = first_cluster("SUB        ");
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* op;  // "find PATTERN" or "copy FILE"
    int rc;
    int crit;
  };
  // The chain cases rely on a fresh image giving TWO.TXT consecutive clusters, so two + 1 is its
  // second. Ending the chain at the first cluster leaves 512 of 1500 bytes reachable, and 0xF00
  // (3840) lies beyond the disk's 2847 clusters.
  const Case cases[] = {
      {"sub-directory chain loops", [&](auto& b) { fat_test::set_fat12(b, sub, sub); }, "find A:\\SUB\\*.*",
       kDosDataError, kCritDataError},
      {"file chain loops", [&](auto& b) { fat_test::set_fat12(b, two + 1, two); }, "copy A:\\TWO.TXT",
       kDosDataError, kCritDataError},
      {"file chain ends early", [&](auto& b) { fat_test::set_fat12(b, two, 0xFFF); }, "copy A:\\TWO.TXT",
       kDosDataError, kCritDataError},
      {"file chain runs into a free cluster", [&](auto& b) { fat_test::set_fat12(b, two, 0); }, "copy A:\\TWO.TXT",
       kDosDataError, kCritDataError},
      {"file chain leaves the disk", [&](auto& b) { fat_test::set_fat12(b, two, 0xF00); }, "copy A:\\TWO.TXT",
       kDosDataError, kCritDataError},
      {"first cluster out of range",
       [&](auto& b) {
         const size_t e = fat_test::root_entry(b, "ONE     TXT");
         // Little-endian 0x0FF0, cluster 4080, which is past the end of the disk.
         b[e + 26] = 0xF0;
         b[e + 27] = 0x0F;
       },
       "copy A:\\ONE.TXT", kDosDataError, kCritDataError},
      {"directory without clusters",
       [&](auto& b) {
         const size_t e = fat_test::root_entry(b, "SUB        ");
         b[e + 26] = b[e + 27] = 0;
       },
       "find A:\\SUB\\*.*", kDosDataError, kCritDataError},
      {"image cut inside the FAT", [&](auto& b) { b.resize(l.fat_offset + 100); }, "find A:\\*.*",
       kDosSectorNotFound, kCritSectorNotFound},
      {"image cut before a file's data",
       [&](auto& b) { b.resize(l.data_offset + (one - 1) * l.bps * l.spc); }, "copy A:\\TWO.TXT",
       kDosSectorNotFound, kCritSectorNotFound},
      {"image cut before a directory's data", [&](auto& b) { b.resize(l.data_offset + (sub - 2) * l.bps * l.spc); },
       "find A:\\SUB\\*.*", kDosSectorNotFound, kCritSectorNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages its own copy, so faults do not add up from one case to the next.
    std::vector<uint8_t> b = bytes_;
    c.damage(b);
    fat_test::write_bytes(img_, b);
    std::filesystem::remove(dir_ + "/OUT.TXT");
    g_codes.clear();
    const std::string op = c.op;
    // Both verbs have four letters, so the argument starts after five characters.
    const std::string arg = op.substr(5);
    if (op.rfind("find", 0) == 0) {
      EXPECT_EQ(find(arg.c_str()), c.rc);
    } else {
      EXPECT_EQ(copy(arg.c_str()), c.rc);
      EXPECT_FALSE(copied()) << "nothing is written when the source cannot be read";
    }
    // Exactly one question: after Ignore the operation must fail without asking again.
    EXPECT_EQ(g_codes, std::vector<int>{c.crit});
    // What is undamaged still reads.
    if (c.rc != kDosSectorNotFound || op != "find A:\\*.*") {
      EXPECT_EQ(find("A:\\ONE.TXT"), 0);
    }
  }

  // Host read errors: a read fault, or a medium that went away.
  fat_test::write_bytes(img_, bytes_);
  // Each inner pair holds the critical error first and the returned DOS code second.
  const std::pair<int, std::pair<int, int>> host_errors[] = {{EIO, {kCritReadFault, kDosReadFault}},
                                                              {ENOMEDIUM, {kCritDriveNotReady, kDosNotReady}}};
  for (const auto& [err, want] : host_errors) {
    SCOPED_TRACE(err);
    g_codes.clear();
    dos_fault_inject(err, 1);
    EXPECT_EQ(find("A:\\*.*"), want.second);
    // Injection is switched off before the next round, so the fault cannot reach later reads.
    dos_fault_inject(0, 0);
    EXPECT_EQ(g_codes, std::vector<int>{want.first});
  }

  // Free space needs the whole FAT.
  std::vector<uint8_t> cut = bytes_;
  // The 100 bytes kept hold only 66 whole 12-bit entries, too few to count the free clusters.
  cut.resize(l.fat_offset + 100);
  fat_test::write_bytes(img_, cut);
  DosDiskFree df{};
  g_codes.clear();
  EXPECT_EQ(dos_disk_free(1, &df), kDosSectorNotFound);
  EXPECT_EQ(g_codes, std::vector<int>{kCritSectorNotFound});
}

}  // namespace
