// The salvaging copy: a length word made long enough to swallow the records
// after it breaks the file order; the indexes still name those records, and
// the copy keeps every one of them.
#include "dbmodel/db_files.h"
#include "journal_fixture.h"

namespace {

TEST(Salvage, RecordsPastABrokenFileOrderAreFoundThroughTheIndexes) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string name = dir.db("scat"), copy = dir.db("scopy");
  dos_reset_drives();
  ASSERT_EQ(db_init(22, 512), 1);
  ASSERT_EQ(make_catalogue(name.c_str(), 20), 1);
  const DbFileNames f = db_files_of(name);
  std::vector<uint8_t> b = file_bytes(f.data);
  // The blocks in file order.
  std::vector<size_t> at;
  for (size_t p = 4 + get_le16(b.data()); p + 2 <= b.size();) {
    at.push_back(p);
    const int16_t L = static_cast<int16_t>(get_le16(b.data() + p));
    p += 2 + static_cast<size_t>(L < 0 ? -L : L);
  }
  ASSERT_EQ(at.size(), 20u);
  put_le16(b.data() + at[3], static_cast<uint16_t>(at[9] - at[3] - 2));
  ASSERT_TRUE(file_write(f.data, b));
  DbSalvageCounts counts;
  ASSERT_EQ(db_salvage(name.c_str(), copy.c_str(), 0, &counts), kDbOk) << db_errno;
  EXPECT_EQ(counts.recovered, 20);
  EXPECT_EQ(counts.lost, 0);
  EXPECT_EQ(verify_catalogue(copy.c_str(), base_model(20)), "");
  // The source is as it was: the copy only read it.
  EXPECT_EQ(file_bytes(f.data), b);
  db_shutdown();
}

}  // namespace
