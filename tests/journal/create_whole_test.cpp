// A new catalogue appears complete with its 11 indexes or not at all: a
// power cut (sync on, POSIX rules) at any write of its creation leaves no
// catalogue or a whole one, and what is left never keeps the next creation
// from making one.
#include "journal_fixture.h"
#include "testsupport/crash_file_ops.h"

namespace {

const char* const kName = "C:\\P\\KORVIL";

TEST(CreateWhole, APowerCutDuringCreationLeavesNoCatalogueOrAWholeOne) {
  int64_t cuts = 0;
  bool saw_none = false, saw_whole = false;
  for (int64_t n = 1;; ++n) {
    SCOPED_TRACE("power cut before write " + std::to_string(n));
    CrashFileOps fs;
    fs.cut_before(n);
    file_ops_set(&fs);
    db_set_sync(1);
    ASSERT_EQ(db_init(22, 512), 1);
    const int made = cat_make_whole(kName);
    db_shutdown();
    const bool cut = fs.is_cut();
    if (!cut) {
      EXPECT_EQ(made, 0);
    }
    CrashFileOps after(fs.durable());
    file_ops_set(&after);
    ASSERT_EQ(db_init(22, 512), 1);
    char dat[kDbMaxFileName + 1], idx[kDbMaxFileName + 1];
    ASSERT_EQ(db_make_file_names(kName, dat, idx), 1);
    if (after.exists(dat)) {
      saw_whole = true;
      EXPECT_EQ(verify_catalogue(kName, {}), "");
    } else {
      saw_none = true;
      EXPECT_FALSE(made == 0 && !cut) << "acknowledged, yet not there";
      // Whatever is left beside it, a creation now succeeds and is whole.
      ASSERT_EQ(cat_make_whole(kName), 0) << db_errno;
      EXPECT_EQ(verify_catalogue(kName, {}), "");
    }
    db_set_sync(0);
    db_shutdown();
    file_ops_set(nullptr);
    if (!cut) break;
    ++cuts;
  }
  EXPECT_GT(cuts, 20);

  EXPECT_TRUE(saw_none && saw_whole);
}

}  // namespace
