// Integrity check of a closed database (name.DB and name.IDX): reads both
// files itself through file_ops(), trusts no offset, length or block number
// it finds, and lists every broken invariant with the file, the block and
// what is wrong. Used by the korvil-check tool, the tests and the fuzzer.
// The report is the caller's; nothing else is allocated or kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Which file a problem was found in.
enum DbCheckFile {
  kCheckDataFile = 0,   // name.DB; block = file offset of the block
  kCheckIndexFile = 1,  // name.IDX; block = node block number
};

struct DbCheckProblem {
  DbCheckFile file;
  int64_t block;     // offset in the data file or block number; -1 for the whole file
  std::string what;  // one line, in words
};

// One index as defined in the catalogue of the index file.
struct DbCheckIndex {
  std::string name;
  int id = 0;
  std::vector<std::string> fields;  // key field names, in key order
  int64_t entries = 0;              // entries found in the tree
  int64_t unkeyable = 0;            // records whose key is too long to index
};

// One level of the tree, root first.
struct DbCheckLevel {
  int64_t nodes = 0;
  int64_t entries = 0;     // entries of the level's nodes (leftmost children not counted)
  int64_t used_bytes = 0;  // sum of the nodes' used sizes
};

struct DbCheckReport {
  std::string data_name;   // canonical file names checked
  std::string index_name;
  // Data file.
  int64_t data_size = 0;
  int field_count = 0;
  std::vector<std::string> field_names;
  int64_t records = 0;
  int64_t record_bytes = 0;  // contents of live records, slack included
  int64_t slack_bytes = 0;   // bytes of live records after their last field
  int64_t free_blocks = 0;
  int64_t free_bytes = 0;    // contents of free blocks
  // Index file.
  int64_t index_size = 0;
  int block_size = 0;
  int height = 0;
  int64_t highest_block = 0;
  int64_t freed_nodes = 0;  // blocks on the freed-node list
  std::vector<DbCheckLevel> levels;
  std::vector<DbCheckIndex> indexes;  // "Physical Index" included
  int64_t free_size_entries = 0;      // 0xFF entries
  int64_t free_addr_entries = 0;      // 0xFE entries
  int64_t unshared_equal_keys = 0;    // neighbours with equal keys stored twice
  // Damage. problem_count counts every problem; problems holds the first
  // kDbCheckMaxProblems of them.
  int64_t problem_count = 0;
  std::vector<DbCheckProblem> problems;
};

inline constexpr int kDbCheckMaxProblems = 200;

// Checks the database of that name (a DOS name, as db_open takes it).
// Answers 0 when both files are sound, 1 when damage was found (listed in
// out), -1 when the files cannot be named or opened (also listed).
// Does not need the engine to be started; the database must not be open.
int db_check(const char* base_name, DbCheckReport* out);

// The report as printable lines: counts, tree levels with their fill,
// indexes, then the problems.
std::string db_check_format(const DbCheckReport& report);

// Short name of a problem's file ("DB" or "IDX").
const char* db_check_file_name(DbCheckFile f);
