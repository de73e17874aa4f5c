// Database and index handles: open and create rules, the catalogue of
// indexes, records through handles, error words and file names.
#include <cstring>

#include "db/db_errors.h"
#include "db_fixture.h"
#include "platform/dos_path.h"

namespace {

// Drives the engine's open, create, index and record calls against real files in the fixture's
// temporary directory. Each test starts with the engine already running at 22 buffers of 512
// bytes, and gets index handles by name from an open database before using them for records. The
// error word is shared by the engine calls, so it is checked right after the call that set it,
// before another call can replace it.
class HandleTest : public DbFixture {};

TEST_F(HandleTest, OpenTwiceOrCreateOpenFailsWithInUse) {
  DbHandle* db = create("cat", {"a", "b"});
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db_errno, 0);
  EXPECT_EQ(db_open(name("cat").c_str()), nullptr);
  EXPECT_EQ(db_errno, kDbErrInUse);
  // The name is upper-cased and its extension replaced, so CAT.X leads to the same CAT.DB that is
  // already open as "cat".
  EXPECT_EQ(create("CAT.X", {"a"}), nullptr);
  EXPECT_EQ(db_errno, kDbErrInUse);
  EXPECT_EQ(db_close(db), 1);
  EXPECT_EQ(db_errno, 0);
  // The handle is stale by now, and the second close must answer with an error code.
  EXPECT_EQ(db_close(db), -1);
  EXPECT_EQ(db_errno, kDbErrBadHandle);
}

TEST_F(HandleTest, MissingIndexFileOpensInFileOrderOnly) {
  DbHandle* db = create("cat", {"a"});
  const char* f[] = {"a", nullptr};
  ASSERT_EQ(idx_create(db, "byA", f), 1);
  db_close(db);
  std::filesystem::remove(host("CAT.IDX"));
  db = db_open(name("cat").c_str());
  ASSERT_NE(db, nullptr);
  // Here the open succeeds and still leaves a non-zero error word, so a non-null handle alone does
  // not tell a caller that the indexes are there.
  EXPECT_EQ(db_errno, kDbErrBadIndexFile);
  const char* const* names = db_index_names(db);
  ASSERT_NE(names, nullptr);
  EXPECT_STREQ(names[0], kPhysicalIndexName);
  EXPECT_EQ(names[1], nullptr);
  EXPECT_EQ(idx_lookup(db, "byA"), nullptr);
  // The lookup names the unusable index file as the cause, not kDbErrUnknownIndex, which is the
  // answer when the index file is good and the name is not in it.
  EXPECT_EQ(db_errno, kDbErrBadIndexFile);
  // Records still go in and come out in file order.
  IndexHandle* p = idx_lookup(db, kPhysicalIndexName);
  const char* v[] = {"x", nullptr};
  EXPECT_EQ(db_add(db, p, v), 1);
  EXPECT_EQ(read_record(db, p), std::vector<std::string>{"x"});
  db_close(db);
}

TEST_F(HandleTest, IndexDefinitionsAndTheirErrors) {
  DbHandle* db = create("cat", {"title", "tray"});
  // Field names match without regard to case: TITLE finds the field created as "title". Index
  // names do too, but they are listed with the spelling they were created with.
  const char* f[] = {"TITLE", nullptr};
  ASSERT_EQ(idx_create(db, "Titles", f), 1);
  EXPECT_EQ(idx_id(idx_lookup(db, "titles")), 1);
  EXPECT_EQ(idx_create(db, "TITLES", f), -1);
  EXPECT_EQ(db_errno, kDbErrDupIndexName);
  const char* bad[] = {"nosuch", nullptr};
  EXPECT_EQ(idx_create(db, "other", bad), -1);
  EXPECT_EQ(db_errno, kDbErrNotField);
  EXPECT_EQ(idx_lookup(db, "nothing"), nullptr);
  EXPECT_EQ(db_errno, kDbErrUnknownIndex);
  const char* const* names = db_index_names(db);
  std::vector<std::string> got;
  for (int i = 0; names[i]; ++i) got.push_back(names[i]);
  // The physical index comes after the user's own in the list.
  EXPECT_EQ(got, (std::vector<std::string>{"Titles", kPhysicalIndexName}));
  // Definitions survive a reopen.
  db_close(db);
  db = db_open(name("cat").c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db_errno, 0);
  EXPECT_EQ(idx_id(idx_lookup(db, "Titles")), 1);
  // Ids run out after 64 user indexes.
  for (int i = 2; i <= 64; ++i) ASSERT_EQ(idx_create(db, ("i" + std::to_string(i)).c_str(), f), 1) << i;
  EXPECT_EQ(idx_create(db, "one-too-many", f), -1);
  EXPECT_EQ(db_errno, kDbErrTooManyIndexes);
  db_close(db);
}

TEST_F(HandleTest, RecordsThroughHandles) {
  DbHandle* db = create("cat", {"title", "tray"});
  const char* f[] = {"title", nullptr};
  ASSERT_EQ(idx_create(db, "t", f), 1);
  IndexHandle* t = idx_lookup(db, "t");
  IndexHandle* p = idx_lookup(db, kPhysicalIndexName);
  const char* r1[] = {"Beta", "1", nullptr};
  const char* r2[] = {"Alpha", "2", nullptr};
  // Adding through t leaves t on the new record, which the next read relies on.
  ASSERT_EQ(db_add(db, t, r1), 1);
  EXPECT_EQ(read_record(db, t), (std::vector<std::string>{"Beta", "1"}));
  // Without a handle, no position changes.
  ASSERT_EQ(db_add(db, nullptr, r2), 1);
  // Alpha sorts before Beta, yet t stays on Beta.
  EXPECT_EQ(read_record(db, t), (std::vector<std::string>{"Beta", "1"}));
  // A longer record moves; the physical index follows it.
  ASSERT_EQ(idx_first(db, p), 1);
  // The stored record grows from 7 bytes to 18 and Alpha's lies right behind it, so it cannot grow
  // in place.
  const char* longer[] = {"Beta the second", "1", nullptr};
  ASSERT_EQ(db_update(db, p, longer), 1);
  EXPECT_EQ(read_record(db, p), (std::vector<std::string>{"Beta the second", "1"}));
  // The update went through p, but t must have its key replaced and point to the new place as
  // well.
  ASSERT_EQ(idx_first(db, t), 1);
  EXPECT_EQ(read_record(db, t), (std::vector<std::string>{"Alpha", "2"}));
  ASSERT_EQ(idx_next(db, t), 1);
  EXPECT_EQ(read_record(db, t), (std::vector<std::string>{"Beta the second", "1"}));
  int16_t len = 0;
  ASSERT_EQ(db_record_length(db, t, &len), 1);
  // 15 characters and a NUL for the title, one character and a NUL for the tray: 16 + 2 = 18.
  EXPECT_EQ(len, 18);
  // Delete at EOI is refused; delete on a record moves to the next one.
  ASSERT_EQ(idx_next(db, t), kAtEnd);
  EXPECT_EQ(db_delete(db, t), -1);
  EXPECT_EQ(db_errno, kDbErrNoCurrent);
  // At the end a read answers with the position, not with an error as the delete does. No record
  // is copied, so null buffers will do.
  EXPECT_EQ(db_read(db, t, nullptr, nullptr, 0), kAtEnd);
  ASSERT_EQ(idx_first(db, t), 1);
  ASSERT_EQ(db_delete(db, t), 1);
  EXPECT_EQ(read_record(db, t), (std::vector<std::string>{"Beta the second", "1"}));
  ASSERT_EQ(db_delete(db, t), 1);
  // With no next record to move to, deleting the last one leaves t at the end.
  EXPECT_EQ(idx_state(t), kAtEnd);
  EXPECT_EQ(idx_first(db, t), kAtEnd);
  EXPECT_EQ(idx_first(db, p), kAtEnd);
  // A handle of another database is refused.
  DbHandle* other = create("other", {"x"});
  EXPECT_EQ(db_read(other, t, nullptr, nullptr, 0), -1);
  EXPECT_EQ(db_errno, kDbErrBadIndex);
  db_close(other);
  db_close(db);
}

TEST_F(HandleTest, ErrorTextsAndEngineStart) {
  EXPECT_STREQ(db_error_text(0), "Unknown Error.. ");
  // Codes below zero or from kDbErrCount up share one fallback text.
  EXPECT_STREQ(db_error_text(14), "NO marked record ..");
  EXPECT_STREQ(db_error_text(kDbErrCount), "Unknown internal error ..");
  EXPECT_STREQ(db_error_text(kDbErrLocked), "Database in use by another program ..");
  // The commands' words for the causes a user can act on.
  const std::pair<int, const char*> words[] = {
      {kDbErrDiskFull, "no space left on the device"},
      {kDbErrDevice, "input/output error"},
      {kDbErrReadOnly, "read-only file or directory"},
      {kDbErrLocked, "catalogue in use by another program"},
      {kDbErrKeyTooLong, "Key is too long for buffer size .."},
  };
  for (const auto& [code, text] : words) EXPECT_STREQ(db_error_words(code), text) << code;
  EXPECT_STREQ(db_error_text(-1), "Unknown internal error ..");
  // The fixture has already started the engine, and a second start without a shutdown is refused.
  EXPECT_EQ(db_init(22, 512), -1);
  EXPECT_EQ(db_errno, kDbErrAlreadyInit);
  db_set_progress(nullptr);  // an engine call like any other: the word is cleared
  EXPECT_EQ(db_errno, 0);
  ASSERT_EQ(db_shutdown(), 1);
  // A count of 0 means the default of 5, while 3 is raised to the minimum of 4. Sizes 0 and 20
  // both become 512, and 1024 is taken as given.
  struct Case {
    int count, size, want_count, want_size;
  } cases[] = {{0, 512, 5, 512}, {3, 512, 4, 512}, {22, 0, 22, 512}, {22, 20, 22, 512}, {22, 1024, 22, 1024}};
  for (const auto& c : cases) {
    ASSERT_EQ(db_init(c.count, c.size), 1);
    EXPECT_EQ(bt_pool_buffers(), c.want_count) << c.count;
    EXPECT_EQ(bt_pool_block_size(), c.want_size) << c.size;
    // Without this the next row's db_init would be refused; after the last row it leaves the
    // engine stopped for the create below.
    ASSERT_EQ(db_shutdown(), 1);
  }
  // db_open starts the engine when needed (5 x 512).
  DbHandle* db = create("cat", {"a"});
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(bt_pool_buffers(), 5);
  db_close(db);
}

TEST_F(HandleTest, BlockSizeLargerThanThePool) {
  EXPECT_EQ(create("big", {"a"}, 1024), nullptr);
  EXPECT_EQ(db_errno, kDbErrBlockSize);
  // The refusal must come before any file is made.
  EXPECT_FALSE(std::filesystem::exists(host("BIG.DB")));
  // An existing index file whose first word is 1024 cannot be opened: the
  // database opens without it, as with any unusable index file.
  DbHandle* db = create("cat", {"a"});
  ASSERT_NE(db, nullptr);
  db_close(db);
  auto b = bytes("CAT.IDX");
  ASSERT_GE(b.size(), 2u);
  // The word is stored low byte first: 00 04 is 0x0400, or 1024. The database is closed first, so
  // the engine holds no copy of the old header.
  b[0] = 0x00;
  b[1] = 0x04;
  write_bytes("CAT.IDX", b);
  db = db_open(name("cat").c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db_errno, kDbErrBadIndexFile);
  db_close(db);
}

TEST_F(HandleTest, FileNames) {
  char d[80], i[80];
  std::string cwd;
  // Names without a directory resolve against this one, so the expected paths can be built from
  // dir_.
  ASSERT_EQ(dos_chdir(dir_), kDosOk);
  std::string full = "C:" + dir_;
  // A directory such as /tmp/kAbC123 becomes C:\TMP\KABC123. The cast to unsigned char is needed
  // because toupper is undefined for negative values other than EOF.
  for (char& c : full) c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string name;
    std::string want;  // empty: refused
  } cases[] = {
      {"cat", full + "\\CAT.DB"},
      {"CAT.X", full + "\\CAT.DB"},
      {dir_ + "/cat", full + "\\CAT.DB"},
      {".\\sub\\..\\cat.db", full + "\\CAT.DB"},
      {"C:cat", full + "\\CAT.DB"},
      {"toolongname", ""},
      {"cat.toolong", ""},
      {"", ""},
      {"sub\\", ""},
      {"\\..\\cat", ""},
      {"1:cat", ""},
      {"c*t", ""},
      {"\\" + std::string(70, 'd') + "\\cat", ""},
  };
  for (const auto& c : cases) {
    int r = db_make_file_names(c.name.c_str(), d, i);
    if (c.want.empty()) {
      EXPECT_EQ(r, -1) << c.name;
      EXPECT_EQ(db_errno, kDbErrFileName) << c.name;
    } else {
      ASSERT_EQ(r, 1) << c.name;
      EXPECT_EQ(std::string(d), c.want) << c.name;
      // Dropping the three characters of ".DB" gives the stem both files share: CAT.DB pairs with
      // CAT.IDX.
      EXPECT_EQ(std::string(i), c.want.substr(0, c.want.size() - 3) + ".IDX") << c.name;
    }
  }
  dos_reset_drives();
}

}  // namespace

namespace {

// Exercises key length limits with the fixture's 512-byte buffers, and the keys of missing values.
class KeyTest : public DbFixture {};

TEST_F(KeyTest, KeysLongerThanTheBufferAreRefused) {
  DbHandle* db = create("cat", {"title", "tray"});
  const char* t[] = {"title", nullptr};
  ASSERT_EQ(idx_create(db, "t", t), 1);
  IndexHandle* ix = idx_lookup(db, "t");
  // 600 bytes exceed a 512-byte buffer, so neither adding the record nor searching for the key can
  // work.
  std::string huge(600, 'x');
  const char* v[] = {huge.c_str(), "1", nullptr};
  EXPECT_EQ(db_add(db, nullptr, v), -1);
  EXPECT_EQ(db_errno, kDbErrKeyTooLong);
  const char* s[] = {huge.c_str(), nullptr};
  EXPECT_EQ(idx_find(db, ix, s), -1);
  EXPECT_EQ(db_errno, kDbErrKeyTooLong);
  // An update whose key would be too long changes nothing: the record
  // keeps its place and its entry.
  // Too long for the buffer: 11; for the index file's nodes: 9.
  std::string fits_buffer(490, 'y');
  const char* y[] = {fits_buffer.c_str(), "1", nullptr};
  const char* a[] = {"a", "1", nullptr};
  ASSERT_EQ(db_add(db, ix, a), 1);
  const struct {
    const char* const* values;
    int code;
  } updates[] = {{v, kDbErrKeyTooLong}, {y, kDbErrCorrupt}};
  for (const auto& u : updates) {
    EXPECT_EQ(db_update(db, ix, u.values), -1) << u.code;
    EXPECT_EQ(db_errno, u.code);
    const char* sa[] = {"a", nullptr};
    // The search proves the old entry survived and also puts ix back on the record, which the next
    // round and the delete after the loop depend on.
    ASSERT_EQ(idx_find(db, ix, sa), kFoundExact) << u.code;
    EXPECT_EQ(read_record(db, ix), (std::vector<std::string>{"a", "1"})) << u.code;
  }
  ASSERT_EQ(db_delete(db, ix), 1);
  // A missing value is stored, keyed and deleted as an empty one.
  const char* partial[] = {nullptr, "2", nullptr};
  ASSERT_EQ(db_add(db, ix, partial), 1);
  EXPECT_EQ(read_record(db, ix), (std::vector<std::string>{"", "2"}));
  // The delete has to build the same empty key from the stored record that the add built from the
  // null.
  ASSERT_EQ(db_delete(db, ix), 1);
  db_close(db);
}

}  // namespace
