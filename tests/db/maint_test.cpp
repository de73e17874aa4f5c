// Destroy, rename, copy and a new index file.
#include "db/dat_format.h"
#include "db/db_check.h"
#include "db_fixture.h"

namespace {

class MaintTest : public DbFixture {
 protected:
  DbHandle* make_catalogue() {
    DbHandle* db = create("cat", {"title", "tray"});
    const char* t[] = {"title", nullptr};
    EXPECT_EQ(idx_create(db, "bytitle", t), 1);
    const char* rows[][2] = {{"delta", "1"}, {"alpha", "2"}, {"charlie", "3"}, {"bravo", "4"}};
    for (auto& r : rows) {
      const char* v[] = {r[0], r[1], nullptr};
      EXPECT_EQ(db_add(db, nullptr, v), 1);
    }
    return db;
  }
  // The first field of the current record, however long.
  static std::string title(DbHandle* db, IndexHandle* idx) {
    int16_t len = 0;
    if (db_record_length(db, idx, &len) != 1) return "<none>";
    std::vector<char> buf(static_cast<size_t>(len) + 1);
    std::vector<char*> f(static_cast<size_t>(db_field_count(db)) + 1);
    if (db_read(db, idx, f.data(), buf.data(), static_cast<int>(buf.size())) != 1 || !f[0]) return "<none>";
    return f[0];
  }
  std::vector<std::string> physical_titles(const std::string& base) {
    DbHandle* db = db_open(name(base).c_str());
    std::vector<std::string> out;
    if (!db) return out;
    IndexHandle* p = idx_lookup(db, kPhysicalIndexName);
    for (int r = idx_first(db, p); r == 1; r = idx_next(db, p)) out.push_back(title(db, p));
    db_close(db);
    return out;
  }
};

TEST_F(MaintTest, CopyCompactsAndFollowsTheChosenIndex) {
  DbHandle* db = make_catalogue();
  IndexHandle* p = idx_lookup(db, kPhysicalIndexName);
  ASSERT_EQ(idx_first(db, p), 1);
  ASSERT_EQ(db_delete(db, p), 1);  // "delta" leaves a free block
  ASSERT_EQ(db_close(db), 1);
  ASSERT_EQ(db_copy(name("cat").c_str(), name("korvil1").c_str(), "bytitle", 0), 1);
  EXPECT_EQ(db_errno, 0);
  EXPECT_EQ(physical_titles("korvil1"), (std::vector<std::string>{"alpha", "bravo", "charlie"}));
  // Header 4 + "title\0tray\0" (11), then 2 + record length per record.
  size_t want = 4 + 11 + (2 + 8) + (2 + 8) + (2 + 10);
  EXPECT_EQ(bytes("KORVIL1.DB").size(), want);
  // The target has the same index, built afresh.
  DbHandle* t = db_open(name("korvil1").c_str());
  ASSERT_NE(t, nullptr);
  IndexHandle* bt = idx_lookup(t, "bytitle");
  ASSERT_NE(bt, nullptr);
  ASSERT_EQ(idx_last(t, bt), 1);
  EXPECT_EQ(read_record(t, bt)[0], "charlie");
  db_close(t);
  // Without an index name the copy goes in file order.
  ASSERT_EQ(db_copy(name("cat").c_str(), name("copy2").c_str(), nullptr, 512), 1);
  EXPECT_EQ(physical_titles("copy2"), (std::vector<std::string>{"alpha", "charlie", "bravo"}));
}

TEST_F(MaintTest, CopyRefusals) {
  DbHandle* db = make_catalogue();
  db_close(db);
  auto before = bytes("CAT.DB");
  EXPECT_EQ(db_copy(name("cat").c_str(), name("CAT.OLD").c_str(), nullptr, 0), -1);
  EXPECT_EQ(db_errno, kDbErrCopySelf);
  EXPECT_EQ(db_copy(name("cat").c_str(), (dir_ + "/./cat").c_str(), nullptr, 0), -1);
  EXPECT_EQ(db_errno, kDbErrCopySelf);
  EXPECT_EQ(db_copy(name("cat").c_str(), name("other").c_str(), "nosuch", 0), -1);
  EXPECT_EQ(db_errno, kDbErrUnknownIndex);
  EXPECT_EQ(bytes("CAT.DB"), before);
  EXPECT_EQ(db_copy(name("missing").c_str(), name("other").c_str(), nullptr, 0), -1);
  EXPECT_EQ(db_errno, kDbErrFileNotFound);
  // An index entry that leads to a free block is a damaged data file.
  auto b = bytes("CAT.DB");
  ASSERT_EQ(b[15], 8);  // "delta\0" "1\0", right after the 15-byte header
  b[15] = 0xF8;
  b[16] = 0xFF;
  write_bytes("CAT.DB", b);
  EXPECT_EQ(db_copy(name("cat").c_str(), name("other").c_str(), "bytitle", 0), -1);
  EXPECT_EQ(db_errno, kDbErrIo);
}

TEST_F(MaintTest, CopyWithoutIndexFileGivesOnlyPhysicalIndex) {
  DbHandle* db = make_catalogue();
  db_close(db);
  std::filesystem::remove(host("CAT.IDX"));
  ASSERT_EQ(db_copy(name("cat").c_str(), name("korvil1").c_str(), "bytitle", 0), 1);
  EXPECT_EQ(physical_titles("korvil1"), (std::vector<std::string>{"delta", "alpha", "charlie", "bravo"}));
  DbHandle* t = db_open(name("korvil1").c_str());
  const char* const* names = db_index_names(t);
  EXPECT_STREQ(names[0], kPhysicalIndexName);
  EXPECT_EQ(names[1], nullptr);
  db_close(t);
}

TEST_F(MaintTest, CopyTakesTheBlockSizeOfAnIndexFileThatDidNotOpen) {
  DbHandle* db = create("cat", {"title"}, 256);
  const char* t[] = {"title", nullptr};
  ASSERT_EQ(idx_create(db, "bytitle", t), 1);
  db_close(db);
  // The catalogue now names a field the data file does not have.
  auto b = bytes("CAT.DB");
  ASSERT_EQ(b[4], 't');
  b[4] = 'T' + 1;
  write_bytes("CAT.DB", b);
  ASSERT_EQ(db_copy(name("cat").c_str(), name("korvil1").c_str(), nullptr, 0), 1);
  auto idx = bytes("KORVIL1.IDX");
  ASSERT_GE(idx.size(), 2u);
  EXPECT_EQ(idx[0] | idx[1] << 8, 256);
}

TEST_F(MaintTest, NewIndexFileInTheDeepestDirectory) {
  // The longest directory a database may live in: 64 characters.
  std::string deep = dir_;
  while (deep.size() + 9 <= 64) deep += "/dddddddd";
  deep += "/" + std::string(64 - deep.size() - 1, 'e');
  ASSERT_EQ(deep.size(), 64u);
  std::filesystem::create_directories(deep);
  ASSERT_EQ(dos_chdir(deep), kDosOk);
  const char* fields[] = {"title", nullptr};
  DbHandle* db = db_create("cat", 0, fields);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db_new_index_file(db, 512, 1), 1);
  EXPECT_EQ(db_errno, 0);
  EXPECT_EQ(idx_create(db, "bytitle", fields), 1);
  db_close(db);
}

TEST_F(MaintTest, DestroyAndRename) {
  DbHandle* db = make_catalogue();
  EXPECT_EQ(db_destroy(name("cat").c_str()), -1);
  EXPECT_EQ(db_errno, kDbErrInUse);
  EXPECT_EQ(db_rename(name("cat").c_str(), name("new").c_str()), -1);
  EXPECT_EQ(db_errno, kDbErrInUse);
  db_close(db);
  DbHandle* other = create("other", {"x"});
  db_close(other);
  EXPECT_EQ(db_rename(name("cat").c_str(), name("other").c_str()), -1);
  EXPECT_EQ(db_errno, kDbErrRename);
  EXPECT_TRUE(std::filesystem::exists(host("CAT.DB")));
  EXPECT_TRUE(std::filesystem::exists(host("CAT.IDX")));
  ASSERT_EQ(db_rename(name("cat").c_str(), name("renamed").c_str()), 1);
  EXPECT_EQ(physical_titles("renamed").size(), 4u);
  std::filesystem::remove(host("RENAMED.IDX"));
  EXPECT_EQ(db_destroy(name("renamed").c_str()), -1);
  EXPECT_EQ(db_errno, kDbErrFileNotFound);
  EXPECT_FALSE(std::filesystem::exists(host("RENAMED.DB")));
  // A database that is not there cannot be renamed, not even to its own name.
  EXPECT_EQ(db_rename(name("renamed").c_str(), name("RENAMED.X").c_str()), -1);
  EXPECT_EQ(db_errno, kDbErrRename);
  EXPECT_EQ(db_destroy(name("other").c_str()), 1);
}

TEST_F(MaintTest, NewIndexFileRebuildsIndexes) {
  DbHandle* db = make_catalogue();
  EXPECT_EQ(db_new_index_file(db, 512, 0), -1);
  EXPECT_EQ(db_errno, kDbErrIndexExists);
  // The database is now without indexes; replacing the file restores them.
  ASSERT_EQ(db_new_index_file(db, 512, 1), 1);
  const char* const* names = db_index_names(db);
  EXPECT_STREQ(names[0], kPhysicalIndexName);
  EXPECT_EQ(names[1], nullptr);
  const char* t[] = {"title", nullptr};
  ASSERT_EQ(idx_create(db, "bytitle", t), 1);
  IndexHandle* bt = idx_lookup(db, "bytitle");
  EXPECT_EQ(read_record(db, bt)[0], "alpha");
  db_close(db);
  // A damaged index file is replaced the same way.
  auto b = bytes("CAT.IDX");
  ASSERT_GT(b.size(), 24u);
  b[24] ^= 0xFF;
  write_bytes("CAT.IDX", b);
  db = db_open(name("cat").c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db_errno, kDbErrBadIndexFile);
  ASSERT_EQ(db_new_index_file(db, 512, 1), 1);
  ASSERT_EQ(idx_create(db, "bytitle", t), 1);
  EXPECT_EQ(read_record(db, idx_lookup(db, "bytitle"))[0], "alpha");
  db_close(db);
}

// An index built from the file takes from each record only the fields of
// its key: values that cross several eight-byte words, empty values, and
// records cut short (found in damaged files) whose key stops at the first
// missing field, an unterminated last value not counting as one.
TEST_F(MaintTest, IndexBuiltFromTheFileKeysEveryKindOfRecord) {
  DbHandle* db = create("keys", {"id", "f1", "f2", "f3", "f4", "f5"});
  ASSERT_NE(db, nullptr);
  const char* rows[][6] = {
      {"r1", "Beta", "", "", "pear", "z"},
      {"r2", "alpha", "", "", "Apple", "z"},
      {"r3", "alpha", "", "", "apple", "z"},
      {"r4", "a long value that crosses several eight-byte words", "2", "3", "x", "z"},
      {"r5", "", "", "", "", ""},
  };
  for (auto& r : rows) {
    const char* v[] = {r[0], r[1], r[2], r[3], r[4], r[5], nullptr};
    ASSERT_EQ(db_add(db, nullptr, v), 1);
  }
  ASSERT_EQ(db_close(db), 1);
  std::vector<uint8_t> dat = bytes("KEYS.DB");
  for (std::string raw : {std::string("c1\0Kilo\0z\0", 10), std::string("c2\0b\0c\0d\0eee", 12),
                          std::string("only")}) {
    dat.push_back(static_cast<uint8_t>(raw.size()));
    dat.push_back(0);
    dat.insert(dat.end(), raw.begin(), raw.end());
  }
  write_bytes("KEYS.DB", dat);
  db = db_open(name("keys").c_str());
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(db_new_index_file(db, 512, 1), 1);
  const char* key[] = {"f1", "f4", nullptr};
  ASSERT_EQ(idx_create(db, "byf1f4", key), 1);
  IndexHandle* ix = idx_lookup(db, "byf1f4");
  ASSERT_NE(ix, nullptr);
  std::vector<std::string> order;
  for (int r = idx_first(db, ix); r == 1; r = idx_next(db, ix)) {
    char buf[128];
    char* f[7] = {};
    ASSERT_EQ(db_read(db, ix, f, buf, sizeof buf), 1);
    order.push_back(f[0] ? f[0] : "<none>");
  }
  // Keys folded: "" | "\0\0" | "a long.." | "alpha\0apple" twice, by address |
  // "b" | "beta\0pear" | "kilo".
  EXPECT_EQ(order, (std::vector<std::string>{"<none>", "r5", "r4", "r2", "r3", "c2", "r1", "c1"}));
  ASSERT_EQ(db_close(db), 1);
}

}  // namespace

// The free blocks of the data file are listed in a new index file, so the
// checker finds them sound and later records reuse them.
TEST_F(MaintTest, NewIndexFileKeepsTheFreeBlocks) {
  struct Case {
    const char* what;
    std::vector<int> deleted;  // record numbers, in deletion order
    bool without_index_file;   // deleted while running without the index file
    int big;                   // records of this many bytes (0: short titles)
  };
  const Case cases[] = {
      {"apart", {1, 4, 6}, false, 0},
      {"merged by the engine", {2, 4, 3}, false, 0},
      {"neighbours left apart", {2, 3, 4, 7}, true, 0},
      {"too large to merge", {1, 2}, true, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DbHandle* db = create("cat", {"title", "tray"});
    ASSERT_NE(db, nullptr);
    std::vector<std::string> titles;
    for (int i = 0; i < 8; ++i) {
      std::string t = c.big ? std::string(static_cast<size_t>(c.big), static_cast<char>('a' + i))
                            : "title" + std::to_string(i);
      titles.push_back(t);
      const char* v[] = {t.c_str(), "1", nullptr};
      ASSERT_EQ(db_add(db, nullptr, v), 1);
    }
    if (c.without_index_file) {
      ASSERT_EQ(db_close(db), 1);
      std::filesystem::remove(host("CAT.IDX"));
      db = db_open(name("cat").c_str());
      ASSERT_NE(db, nullptr);
    }
    IndexHandle* p = idx_lookup(db, kPhysicalIndexName);
    ASSERT_NE(p, nullptr);
    std::vector<std::string> kept = titles;
    for (int n : c.deleted) {
      ASSERT_EQ(idx_first(db, p), 1);
      while (title(db, p) != titles[static_cast<size_t>(n)]) ASSERT_EQ(idx_next(db, p), 1);
      ASSERT_EQ(db_delete(db, p), 1);
      std::erase(kept, titles[static_cast<size_t>(n)]);
    }
    ASSERT_EQ(db_new_index_file(db, 512, 1), 1);
    const char* t[] = {"tray", nullptr};
    ASSERT_EQ(idx_create(db, "bytray", t), 1);
    ASSERT_EQ(db_close(db), 1);
    DbCheckReport rep;
    EXPECT_EQ(db_check(name("cat").c_str(), &rep), 0) << db_check_format(rep);
    EXPECT_GT(rep.free_blocks, 0);
    EXPECT_EQ(rep.free_size_entries, rep.free_blocks);
    EXPECT_EQ(rep.free_addr_entries, rep.free_blocks);
    EXPECT_EQ(physical_titles("cat"), kept);
    // A new record as long as a deleted one goes into a free block.
    const size_t size = bytes("CAT.DB").size();
    db = db_open(name("cat").c_str());
    ASSERT_NE(db, nullptr);
    const std::string again = titles[static_cast<size_t>(c.deleted[0])];
    const char* v[] = {again.c_str(), "1", nullptr};
    ASSERT_EQ(db_add(db, nullptr, v), 1);
    ASSERT_EQ(db_close(db), 1);
    EXPECT_EQ(bytes("CAT.DB").size(), size);
    EXPECT_EQ(db_check(name("cat").c_str(), &rep), 0) << db_check_format(rep);
    ASSERT_EQ(db_destroy(name("cat").c_str()), 1);
  }
}

// A damaged block met while listing the free blocks ends the new index
// file with the data file's error.
TEST_F(MaintTest, NewIndexFileStopsAtADamagedBlock) {
  DbHandle* db = make_catalogue();
  IndexHandle* p = idx_lookup(db, kPhysicalIndexName);
  ASSERT_EQ(idx_first(db, p), 1);
  ASSERT_EQ(db_delete(db, p), 1);
  ASSERT_EQ(db_close(db), 1);
  // The third block (after the header of 15 bytes, "delta" freed and
  // "alpha") gets length word 0.
  auto b = bytes("CAT.DB");
  const size_t third = 15 + (2 + 8) + (2 + 8);
  ASSERT_GT(b.size(), third + 1);
  b[third] = 0;
  b[third + 1] = 0;
  write_bytes("CAT.DB", b);
  db = db_open(name("cat").c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db_new_index_file(db, 512, 1), -1);
  EXPECT_EQ(db_errno, kDbErrIo);
  db_close(db);
}
