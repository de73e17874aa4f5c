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

struct FailCase {
  const char* name;
  char how;               // 's' summary, 'd' detail
  bool fail_file_record;  // the first file record fails, not the header
  size_t records;         // stored afterwards
};

// A write that fails while a record is stored shows the engine's error box
// once; the run ends without its completion message, nothing of the
// diskette is stored (its header neither), and the next form comes up.
TEST_F(CatAddTest, RecordThatCannotBeStoredShowsTheErrorBox) {
  const FailCase cases[] = {
      {"summary header", 's', false, 0},
      {"detail header", 'd', false, 0},
      {"first file record", 'd', true, 0},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    remove_catalogue();
    const auto arm = fail_next_write(std::make_shared<FaultFileOps>(file_ops_posix()));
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
  }
}

// A write that fails in the unit of a replacement, in the delete of the
// old entry or in a new file record: the error box once, and the whole
// replacement is undone: the old entry stays whole and nothing of the new
// reading is stored.
TEST_F(CatAddTest, AFailedWriteUndoesTheWholeReplacement) {
  for (const bool in_new_records : {false, true}) {
    SCOPED_TRACE(in_new_records ? "a new file record" : "the old header's delete");
    restart();
    remove_catalogue();
    const auto arm = fail_next_write(std::make_shared<FaultFileOps>(file_ops_posix()));
    enter_add_mode();
    disk7_stored_and_confirmed_again();
    read_disk(keys("y"));
    if (in_new_records) {
      stage(keys("dn"));
      stage(arm, keys("n"));
    } else {
      stage(arm, keys("dn"));
    }
    stage([] {
      EXPECT_TRUE(on_row(4, "ERROR ERROR")) << row_text(4);
      file_ops_set(nullptr);
    }, keys(" "));
    stage([] {
      EXPECT_EQ(row_text(4).find("ERROR ERROR"), std::string::npos) << "the box is shown once";
      EXPECT_EQ(at_place(kDisknoPlace), "8") << "the next form";
      EXPECT_EQ(mode_count(), "0000011") << "the old entry is counted again";
    }, {kWordEsc});
    stage(keys("q"));
    run();
    const std::vector<Stored> records = stored();
    EXPECT_EQ(records.size(), 11u);
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const Stored& r) { return r.header == "H"; }), 1);
  }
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
