// The integrity checker: it passes a sound database with free blocks and a
// deep tree, names each kind of damage injected at a known offset, and
// survives random damage without crashing. Also the korvil-check command's
// output and exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "db/dat_format.h"
#include "db/db.h"
#include "db/db_check.h"
#include "tests/dbmodel/db_files.h"

namespace {

// Each test works on real database files. One fixture builds a database with free blocks and freed
// nodes, closes it and keeps the bytes of both files in memory. Damage tests alter copies of those
// bytes, write them under another name and run db_check on the pair, so each starts from the same
// sound state. The command tests instead run the built tool through a shell and compare its output
// and exit status. A second fixture puts a small database under an awkward Linux path for them.
const char* const kFields[] = {"title", "cat", "size", nullptr};

class DbCheck : public EngineTest {
 protected:
  // A fatal assertion in the base SetUp returns only from that function, so its failure has to be
  // tested for here before going on.
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    name_ = dir_.db("sound");
    // A small block size makes a tree of several levels from few records;
    // deleting every third record leaves free blocks and freed nodes.
    DbHandle* db = db_create(name_.c_str(), 96, kFields);
    ASSERT_NE(db, nullptr) << db_errno;
    const char* by_title[] = {"title", nullptr};
    const char* by_cat[] = {"cat", "size", nullptr};
    // The order of creation matters: it gives ByCat id 2, which the catalogue damage row relies
    // on.
    ASSERT_EQ(idx_create(db, "ByTitle", by_title), 1);
    ASSERT_EQ(idx_create(db, "ByCat", by_cat), 1);
    for (int i = 0; i < 120; ++i) {
      // 7919 and 1000 share no factor, so the 120 titles all differ and arrive out of order: 0,
      // 919, 838, 757 and so on.
      std::string t = "Title " + std::to_string(i * 7919 % 1000);
      std::string c = i % 3 == 0 ? "Games" : (i % 3 == 1 ? "GAMES" : "work");
      std::string s = std::to_string(i);
      const char* v[] = {t.c_str(), c.c_str(), s.c_str()};
      ASSERT_EQ(db_add(db, nullptr, v), 1);
    }
    IndexHandle* ix = idx_lookup(db, "ByTitle");
    ASSERT_NE(ix, nullptr);
    int n = 0;
    // A run of deletions frees whole leaves; every third one after it
    // leaves free blocks between live records.
    for (int rc = idx_first(db, ix); rc == 1; ++n) {
      // n counts records visited, not records left. The first 30 go, then 30, 33 up to 117,
      // another 30, so 60 of the 120 remain.
      if (n < 30 || n % 3 == 0) {
        ASSERT_EQ(db_delete(db, ix), 1);
        ++deleted_;
        // db_delete already moves the index to the following entry. Calling idx_next here would
        // skip a record, so only the state is read; at the end it is no longer 1 and the loop
        // stops.
        rc = idx_state(ix);
      } else {
        rc = idx_next(db, ix);
      }
    }
    // The bytes are taken only after the close, when the files are complete and no handle is open
    // on them.
    ASSERT_EQ(db_close(db), 1);
    files_ = db_files_of(name_);
    dat_ = file_bytes(files_.data);
    idx_ = file_bytes(files_.index);
    ASSERT_GT(dat_.size(), 4u);
    ASSERT_GT(idx_.size(), 96u);
  }
  std::string name_;
  DbFileNames files_;
  // The sound bytes of both files. Tests change copies of them, never these.
  std::vector<uint8_t> dat_, idx_;
  // Counted during the walk, so expected record numbers follow from it as 120 - deleted_.
  int deleted_ = 0;
};

// For damage to a header field: with the check word made to match again, the checker has to find
// the wrong field itself and not just a bad sum.
void fix_check_word(std::vector<uint8_t>& idx) { put_le16(idx.data() + kHdrCheck, idx_header_check(idx.data())); }

TEST_F(DbCheck, SoundDatabasePasses) {
  DbCheckReport r;
  EXPECT_EQ(db_check(name_.c_str(), &r), 0) << db_check_format(r);
  EXPECT_EQ(r.records, 120 - deleted_);
  EXPECT_GT(r.freed_nodes, 0);
  EXPECT_GT(r.free_blocks, 0);
  // Each free block is entered twice, once by size and once by address, so both counts must equal
  // the number of blocks.
  EXPECT_EQ(r.free_size_entries, r.free_blocks);
  EXPECT_EQ(r.free_addr_entries, r.free_blocks);
  EXPECT_GE(r.height, 3);
  EXPECT_EQ(static_cast<int>(r.levels.size()), r.height);
  // Level 0 is the root, which is a single node whatever the height.
  EXPECT_EQ(r.levels[0].nodes, 1);
  // Two indexes were created; the third one reported has id 0, and its entry count is not compared
  // below.
  ASSERT_EQ(r.indexes.size(), 3u);
  for (const DbCheckIndex& ix : r.indexes)
    if (ix.id != 0) {
      EXPECT_EQ(ix.entries, 120 - deleted_) << ix.name;
    }
  EXPECT_EQ(r.field_count, 3);
  EXPECT_NE(db_check_format(r).find("no problems found"), std::string::npos);
}

struct Damage {
  const char* what;
  // The file the problem must be reported against, which need not be the one damaged: a record
  // changed in the data file shows up as an index file problem.
  DbCheckFile file;
  const char* says;  // part of the problem's text
  // Alters the copies in place. False means the files lack what the row needs, which fails the
  // test instead of letting the row pass untried.
  std::function<bool(std::vector<uint8_t>& dat, std::vector<uint8_t>& idx)> apply;
};

TEST_F(DbCheck, NamesInjectedDamage) {
  const int B = idx_block_size(idx_);
  // Block b starts at b times the block size: with 96-byte blocks, block 2 starts at byte 192.
  auto node = [&](std::vector<uint8_t>& idx, int32_t b) { return idx.data() + static_cast<size_t>(b) * static_cast<size_t>(B); };
  const std::vector<Damage> rows = {
      {"wrong check word", kCheckIndexFile, "check word",
       [](auto&, auto& idx) { idx[kHdrCheck] ^= 0x40; return true; }},
      {"broken right-sibling link", kCheckIndexFile, "right sibling is",
       [&](auto&, auto& idx) {
         std::vector<int32_t> l = idx_leaves(idx);
         if (l.size() < 3) return false;
         // The first leaf now skips the second and points at the third, so three leaves are
         // needed. The target is still a real leaf; only the order is wrong.
         put_le32(node(idx, l[0]) + kNodeRight, static_cast<uint32_t>(l[2]));
         return true;
       }},
      {"broken left-sibling link", kCheckIndexFile, "left sibling is",
       [&](auto&, auto& idx) {
         std::vector<int32_t> l = idx_leaves(idx);
         if (l.size() < 3) return false;
         put_le32(node(idx, l[2]) + kNodeLeft, static_cast<uint32_t>(l[0]));
         return true;
       }},
      {"by-address entry with a wrong size", kCheckIndexFile, "says",
       [&](auto&, auto& idx) {
         NodeView v;
         int slot;
         if (!idx_find_entry(idx, kFreeByAddrKind, &v, &slot)) return false;
         uint8_t* a = idx.data() + v.entry_offset(slot) + kEntAddress;
         // In a by-address entry this field holds the block's size, so one more byte makes it
         // disagree with the data file.
         put_le32(a, get_le32(a) + 1);
         return true;
       }},
      {"by-size entry pointing at no free block", kCheckIndexFile, "matches no free block",
       [&](auto&, auto& idx) {
         NodeView v;
         int slot;
         if (!idx_find_entry(idx, kFreeBySizeKind, &v, &slot)) return false;
         uint8_t* a = idx.data() + v.entry_offset(slot) + kEntAddress;
         // Two bytes on, the entry no longer points at the start of its free block.
         put_le32(a, get_le32(a) + 2);
         return true;
       }},
      {"live record turned into a free block", kCheckDataFile, "has no by-address free-space entry",
       [](auto& dat, auto&) {
         // Blocks start after the header and the area whose length its first word gives. Each has
         // a signed 16-bit length before its bytes, negative for a free block. The loop skips free
         // ones to the first live record: a word of -30 moves off by 32.
         size_t off = kDatHeaderSize + get_le16(dat.data());
         while (off + 2 < dat.size() && get_le16s(&dat[off]) < 0) off += static_cast<size_t>(2 + -get_le16s(&dat[off]));
         if (off + 2 >= dat.size()) return false;
         // Only the sign changes, so a length of 40 becomes -40 and the blocks after it are still
         // found. What is missing is the free-space entry.
         put_le16(&dat[off], static_cast<uint32_t>(-get_le16s(&dat[off])));
         return true;
       }},
      {"record changed behind the indexes", kCheckIndexFile, "gives",
       [](auto& dat, auto&) {
         size_t off = kDatHeaderSize + get_le16(dat.data());
         while (off + 2 < dat.size() && get_le16s(&dat[off]) < 0) off += static_cast<size_t>(2 + -get_le16s(&dat[off]));
         if (off + 3 >= dat.size()) return false;
         dat[off + 2] = 'Z';  // first letter of the title
         return true;
       }},
      {"data file cut short", kCheckDataFile, "runs past the end",
       [](auto& dat, auto&) { dat.pop_back(); return true; }},
      {"freed-node list in a circle", kCheckIndexFile, "circle",
       [&](auto&, auto& idx) {
         // 0 means an empty list, with no node to link back to itself.
         int32_t head = get_le32s(idx.data() + kHdrFreeHead);
         if (head == 0) return false;
         // The first freed node becomes its own successor, so a walk that did not notice repeats
         // would never end.
         put_le32(node(idx, head) + kNodeNextFree, static_cast<uint32_t>(head));
         return true;
       }},
      {"height one too high", kCheckIndexFile, "leaf at level",
       [](auto&, auto& idx) {
         // The tree itself is untouched; its leaves now lie one level above where the header puts
         // them.
         put_le16(idx.data() + kHdrHeight, get_le16(idx.data() + kHdrHeight) + 1);
         fix_check_word(idx);
         return true;
       }},
      {"header first leaf wrong", kCheckIndexFile, "header first leaf",
       [](auto&, auto& idx) {
         std::vector<int32_t> l = idx_leaves(idx);
         if (l.size() < 2) return false;
         put_le32(idx.data() + kHdrFirstLeaf, static_cast<uint32_t>(l[1]));
         fix_check_word(idx);
         return true;
       }},
      {"two leaf entries swapped", kCheckIndexFile, "is not above entry",
       [&](auto&, auto& idx) {
         std::vector<int32_t> l = idx_leaves(idx);
         for (int32_t b : l) {
           NodeView v{&idx, B, b};
           // The length is tested before the first key byte is read, as a key may be empty.
           if (v.count() < 2 || v.key_length(0) == 0 || v.key(0)[0] != 1) continue;
           // Whole entries change places while the key bytes they point to stay put. Each entry
           // still reads correctly, and only their order is broken.
           for (int i = 0; i < kLeafEntrySize; ++i)
             std::swap(idx[v.entry_offset(0) + static_cast<size_t>(i)], idx[v.entry_offset(1) + static_cast<size_t>(i)]);
           return true;
         }
         return false;
       }},
      {"key offset beyond the block", kCheckIndexFile, "outside the key area",
       [&](auto&, auto& idx) {
         std::vector<int32_t> l = idx_leaves(idx);
         NodeView v{&idx, B, l.back()};
         // Offsets within a block run from 0 to B - 1, so B is the first one outside: 96 when the
         // last valid one is 95.
         put_le16(idx.data() + v.entry_offset(0) + kEntKeyOffset, static_cast<uint32_t>(B));
         return true;
       }},
      {"catalogue id changed", kCheckIndexFile, "not defined",
       [&](auto&, auto& idx) {
         NodeView v;
         int slot;
         if (!idx_find_entry(idx, kKeyCatalogue, &v, &slot)) return false;
         // The first catalogue entry is ByCat, id 2 (ordered by name).
         uint8_t* a = idx.data() + v.entry_offset(slot) + kEntAddress;
         if (get_le32(a) == 0) return false;
         // No index here has id 9, so the entries of index 2 lose their definition.
         put_le32(a, 9);
         return true;
       }},
      {"child pointer out of range", kCheckIndexFile, "out of range",
       [&](auto&, auto& idx) {
         int32_t root = get_le32s(idx.data() + kHdrRoot);
         // Still positive as a signed 32-bit number, but far beyond the file. Multiplied by the
         // block size it would overflow 32 bits.
         put_le32(node(idx, root) + kNodeFirst, 0x7FFFFFF0u);
         return true;
       }},
      {"root is a freed node", kCheckIndexFile, "freed node in the tree",
       [&](auto&, auto& idx) {
         int32_t head = get_le32s(idx.data() + kHdrFreeHead);
         if (head == 0) return false;
         put_le32(idx.data() + kHdrRoot, static_cast<uint32_t>(head));
         fix_check_word(idx);
         return true;
       }},
  };
  std::string damaged = dir_.db("damaged");
  DbFileNames names = db_files_of(damaged);
  for (const Damage& row : rows) {
    std::vector<uint8_t> dat = dat_, idx = idx_;
    ASSERT_TRUE(row.apply(dat, idx)) << row.what << ": the fixture has nothing to damage";
    // Both files are written anew for each row, so no damage carries over from the row before.
    ASSERT_TRUE(file_write(names.data, dat));
    ASSERT_TRUE(file_write(names.index, idx));
    DbCheckReport r;
    int rc = db_check(damaged.c_str(), &r);
    EXPECT_EQ(rc, 1) << row.what;
    // One injected fault may cause several problems. It is enough that one of them has both the
    // expected file and the expected text.
    bool named = false;
    for (const DbCheckProblem& p : r.problems)
      named = named || (p.file == row.file && p.what.find(row.says) != std::string::npos);
    EXPECT_TRUE(named) << row.what << ": no " << db_check_file_name(row.file) << " problem saying \"" << row.says
                       << "\" in\n"
                       << db_check_format(r);
  }
}

TEST_F(DbCheck, MissingFilesAreReported) {
  DbCheckReport r;
  // -1 means the files could not be opened, as against 1 for problems found and 0 for none.
  EXPECT_EQ(db_check(dir_.db("absent").c_str(), &r), -1);
  ASSERT_FALSE(r.problems.empty());
  EXPECT_NE(r.problems[0].what.find("cannot open"), std::string::npos);
}

// Random byte changes and truncations: the checker must always come back
// (the sanitizer build catches any bad access), and a changed header check
// word is always reported.
TEST_F(DbCheck, SurvivesRandomDamage) {
  // The fixed seed repeats the same damage on every run, so a failing round can be reproduced by
  // its number.
  std::mt19937 rng(7);
  std::string damaged = dir_.db("random");
  DbFileNames names = db_files_of(damaged);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> dat = dat_, idx = idx_;
    // Even rounds damage the index file, odd ones the data file; the other file stays sound.
    std::vector<uint8_t>& f = round % 2 ? dat : idx;
    int flips = 1 + static_cast<int>(rng() % 8);
    // The new byte may happen to equal the old one, so a round can leave the file as it was. That
    // is why a result of 0 is accepted below.
    for (int i = 0; i < flips; ++i) f[rng() % f.size()] = static_cast<uint8_t>(rng());
    // The new size runs from 0 to one less than the old, so an empty file is possible too.
    if (round % 7 == 0) f.resize(rng() % f.size());
    ASSERT_TRUE(file_write(names.data, dat));
    ASSERT_TRUE(file_write(names.index, idx));
    DbCheckReport r;
    int rc = db_check(damaged.c_str(), &r);
    EXPECT_GE(rc, -1);
    EXPECT_LE(static_cast<int>(r.problems.size()), kDbCheckMaxProblems);
    // The size comes first: a truncated index may be too short to hold the header that the check
    // word is computed from.
    if (idx.size() >= kHdrSize && get_le16(idx.data() + kHdrCheck) != idx_header_check(idx.data())) {
      EXPECT_NE(rc, 0) << "round " << round;
    }
  }
}

// Runs korvil-check from directory cwd with options (shell words) and arg;
// its output and exit status.
int run_tool_in(const std::string& cwd, const std::string& options, const std::string& arg, std::string* out) {
  // Single quotes keep blanks in cwd and arg together, so neither may contain a single quote
  // itself. The options stay unquoted to be split into words, and an empty string adds none. Error
  // output joins the same pipe, so messages can be matched wherever they are printed.
  const std::string cmd = "cd '" + cwd + "' && " + std::string(KORVIL_BINARY_DIR) + "/tools/korvil-check " + options +
                          " '" + arg + "' 2>&1";
  // Output is appended to *out, so a caller that reuses the string clears it first.
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  const int st = pclose(p);
  // A tool ended by a signal has no exit status; -1 then matches none of the expected values.
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// These databases are not the catalogue: the tool checks their engine
// structures only.
constexpr const char* kEngineOnly = "--engine-only";

int run_tool(const std::string& arg, std::string* out) { return run_tool_in(".", kEngineOnly, arg, out); }

TEST_F(DbCheck, CommandPrintsCountsAndExitStatus) {
  std::string out;
  EXPECT_EQ(run_tool(name_, &out), 0) << out;
  // The blank after the number keeps 60 from matching 600.
  EXPECT_NE(out.find("records: " + std::to_string(120 - deleted_) + " "), std::string::npos) << out;
  EXPECT_NE(out.find("(leaves)"), std::string::npos) << out;
  EXPECT_NE(out.find("ByTitle"), std::string::npos) << out;

  std::vector<uint8_t> idx = idx_;
  idx[kHdrCheck] ^= 1;
  // This overwrites the fixture's own index file, which is fine as SetUp builds a new database for
  // each test.
  ASSERT_TRUE(file_write(files_.index, idx));
  out.clear();
  EXPECT_EQ(run_tool(name_, &out), 1) << out;
  EXPECT_NE(out.find("IDX block 0: check word"), std::string::npos) << out;

  out.clear();
  // The command exits with 2 where db_check returns -1 for files it cannot open.
  EXPECT_EQ(run_tool(dir_.db("absent"), &out), 2) << out;
}

}  // namespace

namespace {

// A database in a directory such as mktemp -d makes (a long mixed-case
// name) below one with blanks, named on the command line by absolute and
// relative Linux paths in any case; missing files are named as typed.
class CheckCommandPaths : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tmp.XXXXXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    top_ = tmpl;
    dir_path_ = top_ + "/My Disk Catalogue";
    std::filesystem::create_directory(dir_path_);
    std::string dos;
    // Drive D now stands for the long Linux directory, which lets the engine create its files
    // there under a short DOS name.
    ASSERT_EQ(dos_map_host_file('D', dir_path_ + "/KORVIL.DB", &dos), 0);
    EXPECT_EQ(dos, "D:\\KORVIL.DB");
    // Drops the three characters of ".DB", leaving D:\KORVIL as the name for db_create.
    const std::string base = dos.substr(0, dos.size() - 3);
    DbHandle* db = db_create(base.c_str(), 0, kFields);
    ASSERT_NE(db, nullptr) << db_errno;
    for (int i = 0; i < 5; ++i) {
      const std::string t = "Title " + std::to_string(i);
      const char* v[] = {t.c_str(), "work", "1"};
      ASSERT_EQ(db_add(db, nullptr, v), 1);
    }
    ASSERT_EQ(db_close(db), 1);
  }
  void TearDown() override {
    std::error_code ec;
    // With an error code, remove_all reports failure without throwing, so the base TearDown still
    // runs.
    std::filesystem::remove_all(top_, ec);
    EngineTest::TearDown();
  }
  std::string top_, dir_path_;
};

TEST_F(CheckCommandPaths, TakesLinuxPathsAsTheShellGivesThem) {
  struct Case {
    bool from_top;     // run in the mktemp directory (relative path), else in /
    const char* options;
    std::string arg;   // below the mktemp directory when relative
    int status;
    std::string says;  // part of the output
  };
  const std::string abs = dir_path_;
  // The same database is reached by base name or by either file's name. Without the engine-only
  // option it gives 1, as it is sound but not the catalogue. A missing file is 2, and ".DB" is
  // added in the message only where no extension was typed. The empty argument still reaches the
  // tool, as '', and gets the usage text with 2, while --help gets it with 0.
  const Case cases[] = {
      {false, kEngineOnly, abs + "/korvil", 0, "records: 5 "},
      {false, kEngineOnly, abs + "/KORVIL.DB", 0, "records: 5 "},
      {false, kEngineOnly, abs + "/Korvil.idx", 0, "records: 5 "},
      {true, kEngineOnly, "My Disk Catalogue/korvil", 0, "records: 5 "},
      {true, kEngineOnly, "./My Disk Catalogue/../My Disk Catalogue/korvil.db", 0, "records: 5 "},
      {false, "", abs + "/korvil", 1, "not the catalogue"},
      {false, kEngineOnly, abs + "/nothing", 2, "cannot open '" + abs + "/nothing.DB': No such file or directory"},
      {true, "", "Elsewhere/korvil.db", 2, "cannot open 'Elsewhere/korvil.db': No such file or directory"},
      {false, "", "", 2, "usage: korvil-check [--engine-only] PATH"},
      {false, "", "--help", 0, "usage: korvil-check [--engine-only] PATH"},
  };
  for (const Case& c : cases) {
    // Adds the path under test to any failure message from this pass of the loop.
    SCOPED_TRACE(c.arg);
    std::string out;
    EXPECT_EQ(run_tool_in(c.from_top ? top_ : "/", c.options, c.arg, &out), c.status) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
  // The report names the files by their Linux paths.
  std::string out;
  // The status is not looked at, since the first case above runs the same command.
  run_tool_in("/", kEngineOnly, abs + "/korvil", &out);
  // The path was typed in lower case; the report must show the name as it is on disk.
  EXPECT_NE(out.find(abs + "/KORVIL.DB"), std::string::npos) << out;
}

TEST_F(CheckCommandPaths, IndexFileMissingIsNamedAndExitsTwo) {
  std::filesystem::remove(dir_path_ + "/KORVIL.IDX");
  std::string out;
  EXPECT_EQ(run_tool_in("/", kEngineOnly, dir_path_ + "/korvil", &out), 2) << out;
  // With only the index file gone, the message shows the typed lower-case name plus ".IDX", not
  // the upper-case name the file had on disk.
  EXPECT_NE(out.find("cannot open '" + dir_path_ + "/korvil.IDX': No such file or directory"), std::string::npos)
      << out;
}

}  // namespace
