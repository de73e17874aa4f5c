// Randomized model test of the engine: thousands of mixed adds, updates,
// deletes and index movements over several indexes, each answer compared
// with an in-memory model that knows every record, its address (read back
// from the data file, which the engine writes directly) and so the exact
// order of every index. After every batch the database is closed, the
// integrity checker must find it sound, and every index is walked both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "db/bt.h"
#include "db/dat_format.h"
#include "db/db.h"
#include "db/db_check.h"
#include "tests/dbmodel/db_files.h"

namespace {

// The number of fields in a record. It must match the names before the nullptr in kFieldNames,
// since Values, the file scan and the read buffers are all sized by it.
constexpr int kNF = 5;
const char* const kFieldNames[] = {"uid", "name", "cat", "num", "note", nullptr};

struct IndexDef {
  const char* name;
  // Positions in kFieldNames, in key order: {2, 3} makes a key of cat followed by num.
  std::vector<int> fields;
};
// The order here counts: cur_ is filled in the same order, so one number picks both a definition
// and its cursor.
const std::vector<IndexDef> kIndexDefs = {
    {"ByName", {1}},
    {"ByCatNum", {2, 3}},
    {"ByNote", {4}},
    {"ByUid", {0}},
};

using Values = std::array<std::string, kNF>;

uint8_t fold(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

// The default key comparison: bytes folded A-Z to a-z, shorter first on a
// common prefix.
int fold_compare(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // The bytes are compared unsigned, so values above 127 sort after the ASCII ones whether or
    // not plain char is signed.
    uint8_t x = fold(static_cast<uint8_t>(a[i])), y = fold(static_cast<uint8_t>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A key without its id byte: each key field's value with its NUL.
std::string make_key(const IndexDef& ix, const Values& v) {
  // The NUL after each value sorts below any other byte, so a shorter value comes first even when
  // more fields follow: cat "" precedes "games". Numbers compare as text: within one cat, num "10"
  // comes before "9".
  std::string k;
  for (int f : ix.fields) {
    k += v[static_cast<size_t>(f)];
    k += '\0';
  }
  return k;
}

// A record as the model knows it. addr is the offset of its block in the data file; it stays 0
// from the moment op_add creates the entry until rescan() has found the block.
struct Rec {
  Values v;
  int32_t addr = 0;
};

// Where an index stands. uid has a meaning only when state is 1; in the other states it is
// ignored, also by the comparison.
struct Pos {
  int state = kAtBegin;  // 1 on a record, kAtBegin, kAtEnd
  std::string uid;
  bool operator==(const Pos& o) const { return state == o.state && (state != 1 || uid == o.uid); }
};

std::string pos_text(const Pos& p) {
  if (p.state == 1) return "on " + p.uid;
  return p.state == kAtBegin ? "BOI" : "EOI";
}

// The engine's handle for one index together with the model's idea of its position and mark. The
// handle belongs to the open database, so open_db() builds these afresh and marks do not outlive a
// close.
struct Cursor {
  IndexHandle* h = nullptr;
  Pos pos;
  bool has_mark = false;
  Pos mark;
};

struct ModelParams {
  uint32_t seed;
  int block_size;
  int ops;
  // Adding stops at this number; near it, run() deletes more often.
  int max_records;
  bool mixed_case;  // values in both cases; else lower case only
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter of a failed
// test.
void PrintTo(const ModelParams& p, std::ostream* os) {
  *os << "seed " << p.seed << ", block size " << p.block_size << ", " << p.ops << " operations, up to "
      << p.max_records << " records, " << (p.mixed_case ? "mixed case" : "lower case");
}

class Model {
 public:
  Model(const ModelParams& p, const std::string& name) : p_(p), rng_(p.seed), name_(name) {}

  void run();

 private:
  // Random values.
  uint32_t rnd(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(rng_() % n); }
  // Raises about one letter in three. Keys fold case, so the result must still compare equal to
  // the input. In lower case mode it returns before drawing any random number.
  std::string vary_case(std::string s) {
    if (!p_.mixed_case) return s;
    for (char& c : s)
      if (rnd(3) == 0) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return s;
  }
  // The pools are small and include empty strings on purpose of the key orders: many records share
  // a key, which leaves their order to the address, and some key fields are empty.
  Values random_values(const std::string& uid) {
    static const char* names[] = {"alpha", "beta", "gamma", "delta", "", "x", "zeta", "omega", "pi"};
    static const char* cats[] = {"games", "utils", "work", "text", "", "sys"};
    Values v;
    v[0] = uid;
    v[1] = vary_case(names[rnd(9)]);
    v[2] = vary_case(cats[rnd(6)]);
    v[3] = std::to_string(rnd(30));
    // At least a quarter of the notes are empty; the longest has 39 characters. Differing lengths
    // make updates grow and shrink records.
    int len = rnd(4) == 0 ? 0 : static_cast<int>(rnd(40));
    for (int i = 0; i < len; ++i)
      v[4] += static_cast<char>((p_.mixed_case ? "abcdeFGHIJ 0123" : "abcdefghij 0123")[rnd(15)]);
    return v;
  }

  // Model order of an index: by folded key, then by record address.
  std::vector<std::string> order(size_t ix) const {
    std::vector<const std::pair<const std::string, Rec>*> rs;
    for (const auto& kv : recs_) rs.push_back(&kv);
    const IndexDef& d = kIndexDefs[ix];
    // Equal keys are ordered by address, so the addresses must be current: rescan() has to run
    // after a change before this order can be relied on.
    std::sort(rs.begin(), rs.end(), [&](auto* a, auto* b) {
      int c = fold_compare(make_key(d, a->second.v), make_key(d, b->second.v));
      return c != 0 ? c < 0 : a->second.addr < b->second.addr;
    });
    std::vector<std::string> out;
    for (auto* r : rs) out.push_back(r->first);
    return out;
  }
  // The position that follows uid in ord. Callers pass the order as it was before the change,
  // because uid's old place can no longer be found afterwards. With u1, u2, u3, after u2 comes u3,
  // and after u3 comes EOI.
  static Pos after(const std::vector<std::string>& ord, const std::string& uid) {
    auto it = std::find(ord.begin(), ord.end(), uid);
    if (it == ord.end() || it + 1 == ord.end()) return Pos{kAtEnd, ""};
    return Pos{1, *(it + 1)};
  }

  // Reads the data file and gives every model record its address; fails
  // when the file's live records are not exactly the model's.
  void rescan();
  void open_db();
  void close_and_check(const char* when);
  void walk_all();
  void expect_read(size_t ci, const std::string& ctx);

  void repark();
  void op_add();
  void op_update();
  // A forced value of 0 or more names the index to delete through; -1 picks one at random.
  void op_delete(int forced = -1);
  void op_move();

  ModelParams p_;
  std::mt19937 rng_;
  std::string name_;
  DbHandle* db_ = nullptr;
  // One cursor for each entry of kIndexDefs, at the same position.
  std::vector<Cursor> cur_;
  // Keyed by uid, which is how rescan() matches a record in the file with its model entry.
  std::map<std::string, Rec> recs_;
  // Only ever counts up, so a deleted record's uid is not given out again.
  int next_uid_ = 0;
  int op_no_ = 0;
  // Set by MODEL_CHECK, which can leave only the function it stands in. Callers therefore test
  // this flag after each step that may have failed, before using state that step was to set up.
  bool failed_ = false;
  std::deque<std::string> log_;  // the last operations, shown on a failure

 public:
  void note(const std::string& s) {
    log_.push_back(std::to_string(op_no_) + ": " + s);
    if (log_.size() > 60) log_.pop_front();
  }
  std::string history() const {
    std::string h;
    for (const std::string& s : log_) h += "\n    " + s;
    return h;
  }
};

// Reports a failure with the seed, the operation number and the recent history, then returns from
// the enclosing function. It works only in Model members that return void. msg is pasted into a
// stream expression, so it may be a chain of pieces joined by <<.
#define MODEL_CHECK(cond, msg)                                                             \
  do {                                                                                     \
    if (!(cond)) {                                                                         \
      ADD_FAILURE() << "seed " << p_.seed << " B " << p_.block_size << " op " << op_no_ \
                    << ": " << msg << " (index layer: error " << bt_errno << ", "          \
                    << (bt_last_corrupt().file ? bt_last_corrupt().file : "-") << ":"     \
                    << bt_last_corrupt().line << " block " << bt_last_corrupt().block     \
                    << ")\n  last operations:" << history();                              \
      failed_ = true;                                                                      \
      return;                                                                              \
    }                                                                                      \
  } while (0)

void Model::rescan() {
  std::vector<uint8_t> d = file_bytes(db_files_of(name_).data);
  MODEL_CHECK(d.size() >= 4, "data file unreadable");
  // The first two bytes of the file give the length of the part between the fixed header and the
  // first block, so the scan starts after both.
  size_t off = kDatHeaderSize + get_le16(d.data());
  std::map<std::string, int32_t> found;
  while (off + 2 <= d.size()) {
    // Each block is a signed 16-bit length and that many bytes. A negative length marks a block
    // without a live record, which is stepped over by its absolute size. A block at 100 with
    // length 20 or -20 is followed by one at 122.
    int len = get_le16s(&d[off]);
    int abs_len = len < 0 ? -len : len;
    MODEL_CHECK(abs_len > 0 && off + 2 + static_cast<size_t>(abs_len) <= d.size(),
                "bad block at " << off);
    if (len > 0) {
      const char* c = reinterpret_cast<const char*>(&d[off + 2]);
      std::vector<std::string> vals;
      size_t used = 0;
      // The scan stops at the fifth field even if the block is longer, so bytes left over behind a
      // shortened record are not taken for data.
      while (vals.size() < kNF && used < static_cast<size_t>(len)) {
        std::string s(c + used);
        used += s.size() + 1;
        vals.push_back(s);
      }
      MODEL_CHECK(vals.size() == kNF, "record at " << off << " lacks fields");
      auto it = recs_.find(vals[0]);
      MODEL_CHECK(it != recs_.end(), "file holds record " << vals[0] << " the model does not");
      for (int f = 0; f < kNF; ++f)
        MODEL_CHECK(it->second.v[static_cast<size_t>(f)] == vals[static_cast<size_t>(f)],
                    "record " << vals[0] << " field " << f << " is \"" << vals[static_cast<size_t>(f)]
                              << "\", model \"" << it->second.v[static_cast<size_t>(f)] << "\"");
      // emplace refuses a uid already seen, which catches a record that was moved while its old
      // copy stayed live.
      MODEL_CHECK(found.emplace(vals[0], static_cast<int32_t>(off)).second, "record " << vals[0] << " twice");
    }
    off += 2 + static_cast<size_t>(abs_len);
  }
  // Stepping block by block must end exactly at the end of the file; a single stray byte would
  // leave off short of it.
  MODEL_CHECK(off == d.size(), "data file ends inside a block");
  MODEL_CHECK(found.size() == recs_.size(), "file holds " << found.size() << " records, model " << recs_.size());
  // By now each record found is known to the model, none came twice and the counts agree, so found
  // has an entry for each uid and this lookup cannot add a zero address.
  for (auto& [uid, r] : recs_) r.addr = found[uid];
}

void Model::open_db() {
  db_ = db_open(name_.c_str());
  MODEL_CHECK(db_ != nullptr && db_errno == 0, "db_open failed, db_errno " << db_errno);
  // Cursors from the previous opening hold handles of a closed database and must go. The new ones
  // start at BOI without a mark.
  cur_.clear();
  for (const IndexDef& d : kIndexDefs) {
    Cursor c;
    c.h = idx_lookup(db_, d.name);
    MODEL_CHECK(c.h != nullptr, "idx_lookup " << d.name << " failed");
    cur_.push_back(c);
  }
}

void Model::close_and_check(const char* when) {
  MODEL_CHECK(db_close(db_) == 1, "db_close failed " << db_errno);
  // Cleared at once so that run() does not close the database again if one of the checks below
  // fails.
  db_ = nullptr;
  DbCheckReport rep;
  int rc = db_check(name_.c_str(), &rep);
  MODEL_CHECK(rc == 0, "checker after " << when << ":\n" << db_check_format(rep));
  MODEL_CHECK(rep.records == static_cast<int64_t>(recs_.size()), "checker counts " << rep.records << " records");
  // Each index with a nonzero id must hold one entry per record, no matter how many records share
  // a key.
  for (const DbCheckIndex& ix : rep.indexes)
    if (ix.id != 0)
      MODEL_CHECK(ix.entries == static_cast<int64_t>(recs_.size()), "index " << ix.name << " has " << ix.entries);
}

// Compares what the engine reads through one index with the model. Off a record, db_read must
// answer the state itself, kAtBegin or kAtEnd. On a record, the uid is compared first, so that a
// wrong position is reported as such and not as a differing field.
void Model::expect_read(size_t ci, const std::string& ctx) {
  Cursor& c = cur_[ci];
  std::vector<char*> fields(kNF + 1);
  char buf[512];
  int rc = db_read(db_, c.h, fields.data(), buf, sizeof buf);
  if (c.pos.state != 1) {
    MODEL_CHECK(rc == c.pos.state, ctx << ": db_read answered " << rc << ", model " << pos_text(c.pos));
    return;
  }
  MODEL_CHECK(rc == 1, ctx << ": db_read answered " << rc << " (db_errno " << db_errno << "), model "
                           << pos_text(c.pos));
  MODEL_CHECK(fields[0] != nullptr, ctx << ": no uid field");
  MODEL_CHECK(c.pos.uid == fields[0], ctx << ": on " << fields[0] << ", model " << pos_text(c.pos));
  const Rec& r = recs_.at(c.pos.uid);
  for (int f = 0; f < kNF; ++f)
    MODEL_CHECK(fields[static_cast<size_t>(f)] && r.v[static_cast<size_t>(f)] == fields[static_cast<size_t>(f)],
                ctx << ": field " << f << " differs");
}

// An index at BOI keeps its tree cursor on the entry before its run; when
// that entry goes away the cursor lands on the run's first entry. That case
// has its own test (parked_cursor_test.cpp); here every index at BOI is put
// back there afresh after each change, so that the model's BOI stays exact.
void Model::repark() {
  for (size_t ci = 0; ci < cur_.size(); ++ci) {
    Cursor& c = cur_[ci];
    if (c.pos.state != kAtBegin) continue;
    // The answer is not checked because the index may be empty. The step back must reach BOI in
    // either case.
    idx_first(db_, c.h);
    int rc = idx_prev(db_, c.h);
    MODEL_CHECK(rc == kAtBegin, "putting " << kIndexDefs[ci].name << " back at BOI answered " << rc);
  }
}

void Model::op_add() {
  char uid[16];
  // Padding with zeros makes the text order of the uids follow the order of creation up to 99999.
  std::snprintf(uid, sizeof uid, "u%05d", next_uid_++);
  Values v = random_values(uid);
  std::vector<const char*> vals;
  for (const std::string& s : v) vals.push_back(s.c_str());
  // Half of the adds go through a random index, the others through none (-1, passed as a null
  // handle).
  int ci = rnd(2) == 0 ? static_cast<int>(rnd(static_cast<uint32_t>(cur_.size()))) : -1;
  note(std::string("db_add ") + uid + (ci >= 0 ? std::string(" with ") + kIndexDefs[static_cast<size_t>(ci)].name : ""));
  int rc = db_add(db_, ci >= 0 ? cur_[static_cast<size_t>(ci)].h : nullptr, vals.data());
  MODEL_CHECK(rc == 1, "db_add " << uid << " answered " << rc << " db_errno " << db_errno);
  // Copied first because rescan() overwrites the addresses; comparing them afterwards shows that
  // an add leaves the other records where they are.
  std::map<std::string, int32_t> before;
  for (const auto& [u, r] : recs_) before[u] = r.addr;
  // The model must have the record before rescan(), which fails on any record in the file that the
  // model lacks.
  recs_[uid] = Rec{v, 0};
  rescan();
  if (failed_) return;
  for (const auto& [u, a] : before) MODEL_CHECK(recs_[u].addr == a, "db_add moved record " << u);
  // An add through an index leaves that index on the new record; the model leaves the other
  // positions as they were.
  if (ci >= 0) {
    cur_[static_cast<size_t>(ci)].pos = Pos{1, uid};
    expect_read(static_cast<size_t>(ci), std::string("after db_add ") + uid);
  }
}

void Model::op_update() {
  size_t ci = rnd(static_cast<uint32_t>(cur_.size()));
  Cursor& c = cur_[ci];
  std::vector<std::vector<std::string>> old_orders;
  // Taken before the engine changes anything, since the new positions are worked out from the old
  // neighbours.
  for (size_t i = 0; i < kIndexDefs.size(); ++i) old_orders.push_back(order(i));
  Values nv;
  if (c.pos.state == 1) {
    const Rec& r = recs_.at(c.pos.uid);
    nv = random_values(c.pos.uid);
    // Keep some fields so that updates also leave keys alone.
    for (int f = 1; f < kNF; ++f)
      if (rnd(2) == 0) nv[static_cast<size_t>(f)] = r.v[static_cast<size_t>(f)];
    // Cuts three characters off the old note, or empties it when it has three or fewer: "abcde"
    // becomes "ab". This makes updates that need less room than before.
    if (rnd(4) == 0) nv[4] = r.v[4].substr(0, r.v[4].size() > 3 ? r.v[4].size() - 3 : 0);  // shrink
    // The folded key stays equal, so a ByName position on this record must stay put if the address
    // does too.
    if (rnd(8) == 0) nv[1] = vary_case(r.v[1]);  // same key, other case
  } else {
    // Off a record the update must write nothing. Should it do so, the uid "nobody", which the
    // model never holds, would show up in the next rescan.
    nv = random_values("nobody");
  }
  std::vector<const char*> vals;
  for (const std::string& s : nv) vals.push_back(s.c_str());
  note("db_update with " + std::string(kIndexDefs[ci].name) + " at " + pos_text(c.pos));
  int rc = db_update(db_, c.h, vals.data());
  if (c.pos.state != 1) {
    MODEL_CHECK(rc == c.pos.state, "db_update at " << pos_text(c.pos) << " answered " << rc);
    return;
  }
  MODEL_CHECK(rc == 1, "db_update of " << c.pos.uid << " answered " << rc << " db_errno " << db_errno);
  // Copied because c.pos may be moved to another record in the loop below, while the uid is still
  // needed.
  std::string uid = c.pos.uid;
  Rec old = recs_.at(uid);
  recs_[uid].v = nv;
  rescan();
  if (failed_) return;
  repark();
  if (failed_) return;
  const Rec& now = recs_.at(uid);
  // An index entry that changes moves every position on it to the entry that
  // followed it; an unchanged pair (equal key, same address) stays put.
  for (Cursor& k : cur_) {
    size_t ix = static_cast<size_t>(&k - cur_.data());
    // A new address alters the entries of all indexes, even those whose key is the same. If the
    // address stays and only the name changes, only positions on ByName move.
    bool same = fold_compare(make_key(kIndexDefs[ix], old.v), make_key(kIndexDefs[ix], now.v)) == 0 &&
                old.addr == now.addr;
    if (same) continue;
    if (k.pos.state == 1 && k.pos.uid == uid) k.pos = after(old_orders[ix], uid);
    if (k.has_mark && k.mark.state == 1 && k.mark.uid == uid) k.mark = after(old_orders[ix], uid);
  }
  expect_read(ci, "after db_update of " + uid);
}

void Model::op_delete(int forced) {
  size_t ci = forced >= 0 ? static_cast<size_t>(forced) : rnd(static_cast<uint32_t>(cur_.size()));
  Cursor& c = cur_[ci];
  int rc;
  note("db_delete with " + std::string(kIndexDefs[ci].name) + " at " + pos_text(c.pos));
  if (c.pos.state != 1) {
    rc = db_delete(db_, c.h);
    // Unlike db_update, which answers the state, a delete off a record must fail with -1 and set
    // db_errno.
    MODEL_CHECK(rc == -1 && db_errno == kDbErrNoCurrent,
                "db_delete at " << pos_text(c.pos) << " answered " << rc << " db_errno " << db_errno);
    return;
  }
  std::string uid = c.pos.uid;
  std::vector<std::vector<std::string>> old_orders;
  for (size_t i = 0; i < kIndexDefs.size(); ++i) old_orders.push_back(order(i));
  rc = db_delete(db_, c.h);
  MODEL_CHECK(rc == 1, "db_delete of " << uid << " answered " << rc << " db_errno " << db_errno);
  // A delete removes the record's entry from each index, so positions and marks on it move in all
  // of them, not just in the index used for the delete.
  for (size_t ix = 0; ix < cur_.size(); ++ix) {
    Cursor& k = cur_[ix];
    if (k.pos.state == 1 && k.pos.uid == uid) k.pos = after(old_orders[ix], uid);
    if (k.has_mark && k.mark.state == 1 && k.mark.uid == uid) k.mark = after(old_orders[ix], uid);
  }
  recs_.erase(uid);
  rescan();
  if (failed_) return;
  repark();
  if (failed_) return;
  expect_read(ci, "after db_delete of " + uid);
}

void Model::op_move() {
  size_t ci = rnd(static_cast<uint32_t>(cur_.size()));
  Cursor& c = cur_[ci];
  const IndexDef& d = kIndexDefs[ci];
  std::vector<std::string> ord = order(ci);
  // On an empty index idx_first ends at EOI and idx_last at BOI, each on the far side of where it
  // was heading.
  auto first = [&]() { return ord.empty() ? Pos{kAtEnd, ""} : Pos{1, ord.front()}; };
  auto last = [&]() { return ord.empty() ? Pos{kAtBegin, ""} : Pos{1, ord.back()}; };
  auto index_of = [&](const std::string& u) {
    return static_cast<size_t>(std::find(ord.begin(), ord.end(), u) - ord.begin());
  };
  std::string what;
  int rc = 0, want = 0;
  switch (rnd(10)) {
    case 0:
    case 1: {
      what = "idx_next";
      rc = idx_next(db_, c.h);
      // At EOI none of the branches applies: the position stays there and kAtEnd is expected
      // again. idx_prev at BOI mirrors this.
      if (c.pos.state == kAtBegin) c.pos = first();
      else if (c.pos.state == 1) {
        size_t i = index_of(c.pos.uid);
        c.pos = i + 1 < ord.size() ? Pos{1, ord[i + 1]} : Pos{kAtEnd, ""};
      }
      want = c.pos.state;
      break;
    }
    case 2:
    case 3: {
      what = "idx_prev";
      rc = idx_prev(db_, c.h);
      if (c.pos.state == kAtEnd) c.pos = last();
      else if (c.pos.state == 1) {
        size_t i = index_of(c.pos.uid);
        c.pos = i > 0 ? Pos{1, ord[i - 1]} : Pos{kAtBegin, ""};
      }
      want = c.pos.state;
      break;
    }
    case 4: {
      what = "idx_first";
      rc = idx_first(db_, c.h);
      c.pos = first();
      want = c.pos.state;
      break;
    }
    case 5: {
      what = "idx_last";
      rc = idx_last(db_, c.h);
      c.pos = last();
      want = c.pos.state;
      break;
    }
    case 6:
    case 7: {
      // Exact values of a record, or values that may lie between records.
      Values v;
      if (!recs_.empty() && rnd(3) != 0) {
        auto it = recs_.begin();
        std::advance(it, rnd(static_cast<uint32_t>(recs_.size())));
        v = it->second.v;
        // The same key in other letter case must still be found as exact.
        if (rnd(3) == 0) v = Values{v[0], vary_case(v[1]), vary_case(v[2]), v[3], v[4]};
      } else {
        // These uids lack the padding, so on ByUid "u12" sorts after "u00012" and after the rest
        // that begin with "u0", which leads to EOI.
        v = random_values("u" + std::to_string(rnd(static_cast<uint32_t>(next_uid_ + 1))));
      }
      std::vector<const char*> sv;
      for (int f : d.fields) sv.push_back(v[static_cast<size_t>(f)].c_str());
      what = "idx_find";
      rc = idx_find(db_, c.h, sv.data());
      std::string key = make_key(d, v);
      // The model's answer is the first entry not below the key; among equal keys that is the one
      // with the lowest address. When all entries are below it, the position is EOI and the answer
      // is still kFoundClosest.
      Pos p{kAtEnd, ""};
      want = kFoundClosest;
      for (const std::string& u : ord) {
        int cmp = fold_compare(make_key(d, recs_.at(u).v), key);
        if (cmp >= 0) {
          p = Pos{1, u};
          if (cmp == 0) want = kFoundExact;
          break;
        }
      }
      c.pos = p;
      break;
    }
    case 8: {
      // A mark at BOI drifts like the position (see repark); not taken here.
      if (c.pos.state == kAtBegin) return;
      what = "idx_mark";
      rc = idx_mark(db_, c.h);
      want = 1;
      c.has_mark = true;
      c.mark = c.pos;
      break;
    }
    case 9: {
      what = "idx_goto_mark";
      rc = idx_goto_mark(db_, c.h);
      // Without a mark the call must fail and leave the position alone, which expect_read()
      // confirms below.
      if (!c.has_mark) {
        want = -1;
      } else {
        c.pos = c.mark;
        want = c.pos.state;
      }
      break;
    }
  }
  note(what + " on " + d.name + " -> " + std::to_string(rc) + ", model " + pos_text(c.pos));
  MODEL_CHECK(rc == want, what << " on " << d.name << " answered " << rc << " (db_errno " << db_errno
                                << "), model " << want << " " << pos_text(c.pos));
  expect_read(ci, what + " on " + d.name);
  if (failed_) return;
  // idx_match against the current record's own key and a changed one.
  if (c.pos.state == 1 && rnd(3) == 0) {
    const Values& v = recs_.at(c.pos.uid).v;
    std::vector<std::string> own, other;
    for (int f : d.fields) {
      own.push_back(vary_case(v[static_cast<size_t>(f)]));
      // The added letter makes each key field differ from the record's, so the match must fail;
      // the re-cased values above must still match.
      other.push_back(v[static_cast<size_t>(f)] + "q");
    }
    std::vector<const char*> a, b;
    for (auto& s : own) a.push_back(s.c_str());
    for (auto& s : other) b.push_back(s.c_str());
    MODEL_CHECK(idx_match(db_, c.h, a.data()) == 1, "idx_match with the record's own key on " << d.name);
    MODEL_CHECK(idx_match(db_, c.h, b.data()) == 0, "idx_match with another key on " << d.name);
  }
}

void Model::walk_all() {
  for (size_t ci = 0; ci < cur_.size(); ++ci) {
    std::vector<std::string> ord = order(ci);
    Cursor& c = cur_[ci];
    std::vector<char*> fields(kNF + 1);
    char buf[512];
    std::vector<std::string> seen;
    for (int rc = idx_first(db_, c.h); rc == 1; rc = idx_next(db_, c.h)) {
      MODEL_CHECK(db_read(db_, c.h, fields.data(), buf, sizeof buf) == 1 && fields[0], "read in walk");
      seen.push_back(fields[0]);
      // Stops a walk that goes round in a circle, which would otherwise never end.
      MODEL_CHECK(seen.size() <= ord.size(), "forward walk of " << kIndexDefs[ci].name << " runs on");
    }
    MODEL_CHECK(seen == ord, "forward walk of " << kIndexDefs[ci].name << " differs from the model");
    seen.clear();
    for (int rc = idx_last(db_, c.h); rc == 1; rc = idx_prev(db_, c.h)) {
      MODEL_CHECK(db_read(db_, c.h, fields.data(), buf, sizeof buf) == 1 && fields[0], "read in walk");
      seen.push_back(fields[0]);
      MODEL_CHECK(seen.size() <= ord.size(), "backward walk of " << kIndexDefs[ci].name << " runs on");
    }
    std::reverse(seen.begin(), seen.end());
    MODEL_CHECK(seen == ord, "backward walk of " << kIndexDefs[ci].name << " differs from the model");
    // The backward walk ran off the front, so the engine stands at BOI and the model has to
    // follow.
    c.pos = Pos{kAtBegin, ""};
  }
  // "Physical Index" visits the records in address order.
  IndexHandle* phys = idx_lookup(db_, kPhysicalIndexName);
  MODEL_CHECK(phys != nullptr, "no physical index");
  std::vector<std::pair<int32_t, std::string>> by_addr;
  // The address comes first in the pair, so sorting gives the physical order.
  for (const auto& [u, r] : recs_) by_addr.emplace_back(r.addr, u);
  std::sort(by_addr.begin(), by_addr.end());
  size_t n = 0;
  std::vector<char*> fields(kNF + 1);
  char buf[512];
  for (int rc = idx_first(db_, phys); rc == 1; rc = idx_next(db_, phys), ++n) {
    MODEL_CHECK(n < by_addr.size(), "physical walk runs on");
    MODEL_CHECK(db_read(db_, phys, fields.data(), buf, sizeof buf) == 1 && fields[0] == by_addr[n].second,
                "physical walk at " << n);
  }
  // Catches a walk that ends too early; the check inside the loop catches one that runs too long.
  MODEL_CHECK(n == by_addr.size(), "physical walk saw " << n << " records");
}

void Model::run() {
  db_ = db_create(name_.c_str(), p_.block_size, kFieldNames);
  ASSERT_NE(db_, nullptr) << "db_create: " << db_errno;
  for (const IndexDef& d : kIndexDefs) {
    std::vector<const char*> f;
    for (int i : d.fields) f.push_back(kFieldNames[i]);
    f.push_back(nullptr);
    ASSERT_EQ(idx_create(db_, d.name, f.data()), 1) << d.name << ": " << db_errno;
  }
  close_and_check("creation");
  if (failed_) return;
  open_db();
  const int batch = 250;
  for (op_no_ = 1; op_no_ <= p_.ops && !failed_; ++op_no_) {
    int n = static_cast<int>(recs_.size());
    uint32_t r = rnd(100);
    // Below 10 records it always adds. Otherwise, of 100 draws, 25 add, 15 update, 12 delete and
    // 48 move. Above nine tenths of the limit, 30 delete and 30 move: with a limit of 300 that
    // starts at 271 records. At the limit itself the 25 adds become updates.
    if (n < 10 || (r < 25 && n < p_.max_records)) op_add();
    else if (r < 40) op_update();
    else if (r < (n > p_.max_records * 9 / 10 ? 70u : 52u)) op_delete();
    else op_move();
    if (failed_) break;
    if (op_no_ % batch == 0) {
      close_and_check("a batch");
      if (failed_) break;
      open_db();
      if (failed_) break;
      walk_all();
    }
  }
  // db_ is null here when a batch check failed after closing the database.
  if (db_) db_close(db_);
  // Deleting everything empties every index and leaves one free block.
  if (failed_) return;
  open_db();
  if (failed_) return;
  while (!recs_.empty() && !failed_) {
    // op_delete() goes by the model's position, so that is set first and idx_first then brings the
    // engine to the same record.
    cur_[0].pos = Pos{1, order(0).front()};
    ASSERT_EQ(idx_first(db_, cur_[0].h), 1);
    op_delete(0);
  }
  close_and_check("deleting every record");
  if (failed_) return;
  DbCheckReport rep;
  db_check(name_.c_str(), &rep);
  EXPECT_EQ(rep.records, 0);
  EXPECT_GE(rep.free_blocks, 1);
  // Each free block must have exactly one entry by size.
  EXPECT_EQ(rep.free_size_entries, rep.free_blocks);
  for (const DbCheckIndex& ix : rep.indexes) EXPECT_EQ(ix.entries, 0) << ix.name;
}

class DbModel : public EngineTest, public ::testing::WithParamInterface<ModelParams> {};

TEST_P(DbModel, MatchesTheModel) {
  Model m(GetParam(), dir_.db("model"));
  m.run();
}

// A longer soak over more seeds, by hand: KORVIL_MODEL_SOAK=N runs N seeds
// from 100 on, each block size and both letter cases.
TEST_F(EngineTest, ModelSoak) {
  const char* env = std::getenv("KORVIL_MODEL_SOAK");
  if (!env) GTEST_SKIP() << "set KORVIL_MODEL_SOAK=N to run N more seeds";
  // Text that is not a number gives 0, so no seed runs.
  int n = std::atoi(env);
  const int sizes[] = {128, 256, 512};
  for (int i = 0; i < n && !HasFailure(); ++i) {
    // Block size goes by i % 3 and letter case by i % 2, so six seeds in a row cover all
    // combinations. The record limit ranges from 50 to 399: i = 10 gives 50 + 370 % 350 = 70.
    ModelParams p{static_cast<uint32_t>(100 + i), sizes[i % 3], 3000, 50 + (i * 37) % 350, i % 2 == 0};
    // A new directory for each seed, so that no run meets the files of the one before.
    TempDir dir;
    Model m(p, dir.db("soak"));
    m.run();
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, DbModel,
                         ::testing::Values(ModelParams{1, 128, 3000, 300, true}, ModelParams{2, 128, 3000, 120, true},
                                           ModelParams{3, 512, 3000, 400, true}, ModelParams{4, 256, 3000, 300, true},
                                           ModelParams{5, 128, 2000, 40, true}, ModelParams{6, 128, 4000, 300, false},
                                           ModelParams{7, 512, 4000, 400, false}, ModelParams{8, 256, 3000, 150, false}),
                         [](const auto& info) {
                           // GoogleTest needs unique names of letters, digits and underscores; the
                           // first one here is seed1_B128_mixedcase.
                           return "seed" + std::to_string(info.param.seed) + "_B" +
                                  std::to_string(info.param.block_size) +
                                  (info.param.mixed_case ? "_mixedcase" : "_lowercase");
                         });

}  // namespace
