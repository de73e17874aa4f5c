// ADD mode when the catalogue cannot take a record, and the disk number of
// the next form at the edges of the three-place field.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "catadd_fixture.h"
#include "platform/file_ops.h"
#include "testsupport/fake_file_ops.h"

namespace catadd_test {
namespace {

using app_test::row_text;

// Lets the next engine call that changes the catalogue go through whole and
// fails every write from the call after it on, until healed. An engine call
// ends by wiping its journal's 40-byte header (zeros at offset 0 of the
// journal), which tells where the first call ends.
class FailAfterOneCall : public FileOpsWrapper {
 public:
  explicit FailAfterOneCall(FileOps* target) : FileOpsWrapper(target) {}
  int write_at(int fd, int64_t offset, const void* buf, size_t n) override {
    if (armed_) return kDosWriteFault;
    const int rc = target_->write_at(fd, offset, buf, n);
    const auto* p = static_cast<const uint8_t*>(buf);
    if (offset == 0 && n == kJournalHeader && std::all_of(p, p + n, [](uint8_t b) { return b == 0; })) armed_ = true;
    return rc;
  }
  void heal() { armed_ = false; }

 private:
  static constexpr size_t kJournalHeader = 40;
  bool armed_ = false;
};

struct FailCase {
  const char* name;
  char how;               // 's' summary, 'd' detail
  bool fail_file_record;  // the first file record fails, not the header
  size_t records;         // stored afterwards
};

// A write that fails while a record is stored shows the engine's error box;
// the run ends without its completion message, what was stored stays, and
// the next form comes up.
TEST_F(CatAddTest, RecordThatCannotBeStoredShowsTheErrorBox) {
  const FailCase cases[] = {
      {"summary header", 's', false, 0},
      {"detail header", 'd', false, 0},
      {"first file record", 'd', true, 1},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    remove_catalogue();
    auto faults = std::make_shared<FaultFileOps>(file_ops_posix());
    // The next write after the fault is armed fails, the later ones work.
    auto arm = [faults] {
      faults->reset();
      faults->fail_write(1);
      file_ops_set(faults.get());
    };
    enter_add_mode();
    stage(disk7_form());
    read_disk(keys("y"));
    if (c.fail_file_record) {
      stage(keys("dn"));
      stage(arm, keys("n"));
    } else {
      stage(arm, keys(c.how == 'd' ? "dn" : "s"));  // a detail reading without sub-directories
    }
    stage([] {
      EXPECT_TRUE(on_row(4, "ERROR ERROR")) << row_text(4);
      EXPECT_TRUE(on_row(5, "Disk read/write error ..")) << row_text(5);
      file_ops_set(nullptr);
    }, keys(" "));
    stage([&c] {
      EXPECT_EQ(at_place(kDisknoPlace), "8") << "the next form, without a completion message";
      EXPECT_EQ(mode_count(), std::string(6, '0') + std::to_string(c.records)) << "the records stored are counted";
      EXPECT_EQ(row_text(4).find("Disk Information"), std::string::npos);
      EXPECT_EQ(row_text(12).find("Completed"), std::string::npos) << "the file line is hidden";
    }, {kWordEsc});
    stage(keys("q"));
    run();
    file_ops_set(nullptr);
    const std::vector<Stored> records = stored();
    EXPECT_EQ(records.size(), c.records);
    if (c.records) {
      EXPECT_EQ(records[0].rec_type, "D");
    }
  }
}

// A file record of the replaced entry that cannot be deleted: the error
// box, the deleting stops, and the diskette is still catalogued.
TEST_F(CatAddTest, OldFileRecordThatCannotBeDeletedStopsTheDeleting) {
  auto faults = std::make_shared<FailAfterOneCall>(file_ops_posix());
  enter_add_mode();
  stage(disk7_form());
  read_disk(keys("y"));
  store_detail_plainly();
  stage(std::vector<int>{kWordDel} + keys("7") + std::vector<int>{kWordF1});
  stage(keys("c"));
  stage([faults] {
    // The header goes; the first of its file records does not.
    file_ops_set(faults.get());
  }, keys("y"));
  std::string count_at_box;
  stage([&count_at_box, faults] {
    EXPECT_TRUE(on_row(4, "ERROR ERROR")) << row_text(4);
    count_at_box = mode_count();
    file_ops_set(nullptr);
    faults->heal();
  }, keys(" "));
  read_disk(keys("y"));
  store_detail_plainly();
  leave_and_quit();
  run();
  EXPECT_EQ(count_at_box, "0000010");
  const std::vector<Stored> records = stored();
  // The ten old file records that stayed, the new header and its ten.
  EXPECT_EQ(records.size(), 21u);
  EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const Stored& r) { return r.header == "H"; }), 1);
}

// The next form's disk number is the one before plus one; one that would
// not fit the field's three places leaves it empty.
TEST_F(CatAddTest, NextDiskNumber) {
  const struct {
    const char* typed;
    const char* next;
  } cases[] = {{"41", "42"}, {"9", "10"}, {"999", ""}, {"-5", "-4"}, {"--", "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    restart();
    enter_add_mode();
    stage(keys(c.typed) + std::vector<int>{kWordF1});
    read_disk(keys("n"));
    stage([&c] { EXPECT_EQ(at_place(kDisknoPlace), c.next); }, {kWordEsc});
    stage(keys("q"));
    run();
  }
  EXPECT_TRUE(stored().empty());
}

}  // namespace
}  // namespace catadd_test
