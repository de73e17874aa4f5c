// One tree holds keys of two orders: index entries (letters folded) and
// free-space entries (plain bytes). A split caused by a free-space insert
// re-places separators of index keys; the tree stays sound only if that
// placement follows the index keys' own order. Eight inserts through the
// two cursors of a database, then the integrity checker.
#include <gtest/gtest.h>

#include <string>

#include "db/bt.h"
#include "db/dat_format.h"
#include "db/db_check.h"
#include "tests/dbmodel/db_files.h"

namespace {

TEST(TreeOrder, FreeSpaceInsertKeepsIndexSeparatorsInOrder) {
  dos_reset_drives();
  db_shutdown();
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::string name = dir.db("order");
  DbFileNames files = db_files_of(name);
  // A data file without fields or records; the check then looks at the tree.
  ASSERT_TRUE(file_write(files.data, {0, 0, 0, 0}));
  ASSERT_EQ(bt_init(kPoolBuffers, kIdxBlockSize), 1);
  BtCursor* fs = bt_create(files.index.c_str(), bt_compare_bytes, 128);
  ASSERT_NE(fs, nullptr);
  BtCursor* ix = bt_open(files.index.c_str(), nullptr);
  ASSERT_NE(ix, nullptr);
  struct Row {
    std::string key;
    int32_t addr;
  };
  const std::string id(1, '\x01');
  const Row rows[] = {
      {id + "XcdZYZ" + '\0', 6},    {id + "Yaaddb" + '\0', 24},
      {std::string("\xFE\x00\x01\xEE\x6C", 5), 94},
      {id + "XaaYaa" + '\0', 97},   {id + "XWcZbc" + '\0', 33},
      {std::string("\xFE\x00\x00\x32\x8E", 5), 9},
      {id + "XYbaWb" + '\0', 64},
      {std::string("\xFE\x00\x02\x1A\x5A", 5), 77},  // splits the leaf
  };
  for (const Row& r : rows) {
    bool free_space = static_cast<uint8_t>(r.key[0]) == kFreeByAddrKind;
    ASSERT_EQ(bt_insert(free_space ? fs : ix, reinterpret_cast<const uint8_t*>(r.key.data()),
                        static_cast<int>(r.key.size()), r.addr, !free_space),
              1);
  }
  ASSERT_EQ(bt_close(ix), 1);
  ASSERT_EQ(bt_close(fs), 1);
  ASSERT_EQ(bt_shutdown(), 1);

  DbCheckReport rep;
  db_check(name.c_str(), &rep);
  // Without records or a catalogue, only the entries' meaning is wrong;
  // order, bounds and links must all hold.
  std::string structural;
  for (const DbCheckProblem& p : rep.problems) {
    const std::string& w = p.what;
    if (w.find("free") != std::string::npos || w.find("not defined") != std::string::npos ||
        w.find("catalogue") != std::string::npos || w.find("no live record") != std::string::npos)
      continue;
    structural += "\n  block " + std::to_string(p.block) + ": " + w;
  }
  EXPECT_TRUE(structural.empty()) << structural;
}

}  // namespace
