// The integrity checker: reads name.DB and name.IDX through file_ops() and
// verifies every invariant the engine keeps. Nothing read from either file
// is used before it is checked against the block or file it lies in; every
// walk is bounded by the file's size and guarded by a bitmap of the blocks
// already visited, so damaged files give problems, never a crash or a hang.
#include "db/db_check.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "db/dat_format.h"
#include "db/db.h"
#include "db/idx_format.h"
#include "platform/file_ops.h"

namespace {

// Deepest tree the checker walks; far beyond any tree the engine can build
// in a file of 2^31 blocks, and it bounds the recursion.
constexpr int kMaxHeight = 64;
constexpr int kFreeSizeKind = kFreeBySizeKind;
constexpr int kFreeAddrKind = kFreeByAddrKind;

// Only the 26 ASCII capitals change, so bytes from 0x80 up compare as they are. Folding to lower
// case rather than upper decides where '_' (0x5F) sorts: "B" folds to 0x62 and comes after it,
// while the raw 0x42 would come before.
inline uint8_t fold(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

// The order of the whole tree. Catalogue and index entries (first byte
// below 0xFE) are ordered by the default comparison, which folds A-Z to
// a-z; free-space entries by plain bytes. Keys of different kinds differ in
// their first byte, which no comparison folds, so both orders agree there.
int key_compare(const uint8_t* a, int al, const uint8_t* b, int bl) {
  // One free-space key is enough to turn folding off. Its size and address bytes are binary, and
  // with folding the sizes 65 (00 41) and 97 (00 61) would compare equal.
  bool folded = !(al > 0 && a[0] >= kFreeAddrKind) && !(bl > 0 && b[0] >= kFreeAddrKind);
  int n = std::min(al, bl);
  for (int i = 0; i < n; ++i) {
    uint8_t x = folded ? fold(a[i]) : a[i];
    uint8_t y = folded ? fold(b[i]) : b[i];
    if (x != y) return x < y ? -1 : 1;
  }
  // When one key is a prefix of the other, the shorter sorts first.
  return al == bl ? 0 : (al < bl ? -1 : 1);
}

// A (key, address) pair inside a node buffer that outlives its use.
struct PairRef {
  const uint8_t* key = nullptr;
  int len = 0;
  int32_t addr = 0;
  // False means no bound on that side, as for the root and for nodes along the tree's outer edges.
  bool set = false;
};

// Entries with equal keys are ordered by address, so equal keys at 100 and 200 give -1, and 0
// means the very same entry.
int pair_compare(const PairRef& a, const PairRef& b) {
  int c = key_compare(a.key, a.len, b.key, b.len);
  if (c != 0) return c;
  return a.addr == b.addr ? 0 : (a.addr < b.addr ? -1 : 1);
}

// At most 40 key bytes are shown, each as one character or four, so the result stays within 163
// characters. The backslash itself is written as \x5C, so an escape cannot be mistaken for text in
// the key.
std::string printable(const uint8_t* k, int len) {
  std::string s;
  for (int i = 0; i < len && i < 40; ++i) {
    uint8_t c = k[i];
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      s += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    }
  }
  if (len > 40) s += "...";
  return s;
}

// Names match under the same A-Z folding as keys. The sizes are compared first so that one index
// can run over both strings.
bool names_equal(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(static_cast<uint8_t>(a[i])) != fold(static_cast<uint8_t>(b[i]))) return false;
  return true;
}

// A live record. addr is the offset of its length word, which is what index entries hold, and
// contents is addr + 2. The data walk appends records in file order, which keeps them sorted by
// addr for record_at.
struct Record {
  int32_t addr;
  uint32_t contents;  // offset of the contents in the data image
  int32_t length;
};

struct FreeBlock {
  int32_t addr;
  // Content bytes without the length word; the block takes size + 2 bytes of the file.
  int32_t size;
};

// One node entry after its bounds were checked.
struct Entry {
  uint16_t koff, klen;
  // What this holds depends on the kind of key: a record address for an index entry, the index id
  // for a catalogue entry, and the block's address or size for a free-space entry.
  int32_t addr;
  int32_t child;
};

// What the tree walk keeps of every level for the sibling-chain checks.
struct LevelChain {
  // Block 0 is the file header and cannot be a node, so 0 serves as "none" in all three numbers.
  int32_t first = 0;
  int32_t prev = 0;
  int32_t prev_right = 0;
};

struct CatEntry {
  std::string key;  // whole key, first byte included
  int32_t id;
  int64_t block;
};

// Both kinds of free-space entry are brought to this one form. A by-address entry has the address
// in its key and the size as its value; a by-size entry has them the other way round.
struct FreeEntry {
  int32_t addr;
  int32_t size;
  int64_t block;
};

// One object serves one run: the lists filled by the walks are not cleared again. The report
// belongs to the caller and must outlive the checker. The walks collect records, leaves, catalogue
// and free-space entries, and the cross checks then compare these lists.
class Checker {
 public:
  explicit Checker(DbCheckReport* r) : r_(r), ops_(file_ops()) {}
  ~Checker() {
    if (dat_fd_ >= 0) ops_->close(dat_fd_);
    if (idx_fd_ >= 0) ops_->close(idx_fd_);
  }
  int run(const char* base_name);

 private:
  void problem(DbCheckFile f, int64_t block, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
  bool read_data_file();
  void walk_data_blocks();
  bool read_index_header();
  void walk_node(int32_t block, int depth, const PairRef& lo, const PairRef& hi);
  void check_leaf_entry(int32_t block, const uint8_t* buf, const Entry& e);
  void walk_free_list();
  void check_unreached_blocks();
  void check_catalogue();
  void check_index_entries();
  void check_free_space();
  bool read_block(int32_t block, std::vector<uint8_t>* buf);
  std::string record_key(const Record& rec, int index_pos) const;
  const Record* record_at(int32_t addr) const;

  DbCheckReport* r_;
  FileOps* ops_;
  int dat_fd_ = -1, idx_fd_ = -1;
  // The whole data file. Records refer to it by offset, and record_key reads field values from it
  // long after the data walk has ended, so it must stay loaded for the whole run.
  std::vector<uint8_t> dat_;
  std::vector<Record> records_;
  std::vector<FreeBlock> free_blocks_;
  // Index file.
  int B_ = 0;
  int32_t root_ = 0, highest_ = 0, first_leaf_ = 0, last_leaf_ = 0, free_head_ = 0;
  int height_ = 0;
  int32_t limit_ = 0;            // highest block the walks may visit
  std::vector<uint8_t> seen_;    // per block: 0 unseen, 1 tree, 2 freed list
  std::vector<LevelChain> chains_;
  std::vector<int32_t> leaves_;  // leaves in tree order
  std::vector<CatEntry> catalogue_;
  std::vector<FreeEntry> by_addr_, by_size_;
  // Per index id: position in r_->indexes, -1 when undefined.
  int id_pos_[kMaxIndexId + 1];
  // Parallel to r_->indexes: both get their element in the same step of check_catalogue. A field
  // number of -1 stands for a name that is not a field of the database.
  std::vector<std::vector<int>> key_fields_;  // per index position: field numbers
};

// Every problem is counted, but texts are kept only up to kDbCheckMaxProblems, so problem_count
// can exceed problems.size(); db_check_format prints the difference. A text longer than 511
// characters is cut.
void Checker::problem(DbCheckFile f, int64_t block, const char* fmt, ...) {
  ++r_->problem_count;
  if (static_cast<int>(r_->problems.size()) >= kDbCheckMaxProblems) return;
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  r_->problems.push_back(DbCheckProblem{f, block, text});
}

// Answers -1 when either file could not be examined, 0 when no problem was found, else 1. The
// order matters: the data header supplies the field names that check_catalogue looks up, and the
// catalogue supplies the index ids that check_index_entries needs. An unreadable data file still
// leaves the index file checked on its own.
int Checker::run(const char* base_name) {
  char dat_name[kDbMaxFileName + 1], idx_name[kDbMaxFileName + 1];
  if (db_make_file_names(base_name, dat_name, idx_name) != 1) {
    problem(kCheckDataFile, -1, "cannot make file names from \"%s\"", base_name);
    return -1;
  }
  r_->data_name = dat_name;
  r_->index_name = idx_name;
  // Position 0 is a real index, so "undefined" needs -1, and it must be in place before
  // check_catalogue tests for ids used twice.
  for (int i = 0; i <= kMaxIndexId; ++i) id_pos_[i] = -1;

  bool have_data = read_data_file();
  if (have_data) walk_data_blocks();
  bool have_index = read_index_header();
  if (have_index) {
    // Sized so that a block number is its own subscript, 0 to limit_. Both the tree walk and the
    // freed-list walk mark blocks here, so it must exist before either starts.
    seen_.assign(static_cast<size_t>(limit_) + 1, 0);
    // 0 means an empty tree, or a root or height that read_index_header found unusable and
    // replaced by 0.
    if (root_ != 0) {
      PairRef none;
      walk_node(root_, 1, none, none);
      // The walk compares a node's right link when it meets the next node of that level. The last
      // node of a level has no such successor, so its link is tested here.
      for (size_t lv = 0; lv < chains_.size(); ++lv) {
        if (chains_[lv].prev != 0 && chains_[lv].prev_right != 0)
          problem(kCheckIndexFile, chains_[lv].prev, "last node of level %zu has right sibling %d",
                  lv + 1, chains_[lv].prev_right);
      }
      // Damage can stop the walk above the leaves. Then chains_ has fewer levels than height_ and
      // there is no leaf level to compare the header with.
      if (height_ >= 1 && static_cast<int>(chains_.size()) >= height_) {
        const LevelChain& leaves = chains_[static_cast<size_t>(height_ - 1)];
        if (leaves.first != first_leaf_)
          problem(kCheckIndexFile, 0, "header first leaf is %d, the leftmost leaf is %d", first_leaf_,
                  leaves.first);
        if (leaves.prev != last_leaf_)
          problem(kCheckIndexFile, 0, "header last leaf is %d, the rightmost leaf is %d", last_leaf_,
                  leaves.prev);
      }
    }
    // This must follow the tree walk, whose marks show when a block is both in the tree and on the
    // freed list.
    walk_free_list();
    check_unreached_blocks();
    check_catalogue();
    if (have_data) {
      check_index_entries();
      check_free_space();
    }
  }
  if (!have_data || !have_index) return -1;
  return r_->problem_count == 0 ? 0 : 1;
}

// ---------------------------------------------------------------- data file

bool Checker::read_data_file() {
  int rc = ops_->open(r_->data_name, kFileOpenRead, &dat_fd_);
  if (rc != 0) {
    // The destructor closes any descriptor that is not negative, so a failed open must leave -1
    // here.
    dat_fd_ = -1;
    problem(kCheckDataFile, -1, "cannot open the data file (DOS error %d)", rc);
    return false;
  }
  int64_t size = 0;
  if (ops_->size(dat_fd_, &size) != 0 || size < 0) {
    problem(kCheckDataFile, -1, "cannot read the data file's size");
    return false;
  }
  r_->data_size = size;
  // Record addresses are int32_t. This limit is what allows the casts of file offsets to 32 bits
  // in walk_data_blocks.
  if (size > INT32_MAX) {
    problem(kCheckDataFile, -1, "data file of %lld bytes is beyond 32-bit record addresses",
            static_cast<long long>(size));
    return false;
  }
  dat_.resize(static_cast<size_t>(size));
  size_t got = 0;
  // A short read counts as a failure, since the later walks trust dat_ to hold all of the file. An
  // empty file skips the read and is caught by the header size test that follows.
  if (size > 0 && (ops_->read_at(dat_fd_, 0, dat_.data(), dat_.size(), &got) != 0 || got != dat_.size())) {
    problem(kCheckDataFile, -1, "reading the data file failed");
    return false;
  }
  if (size < kDatHeaderSize) {
    problem(kCheckDataFile, 0, "file of %lld bytes is shorter than its header",
            static_cast<long long>(size));
    return false;
  }
  int area = get_le16(&dat_[kDatNameAreaSizeOffset]);
  int count = get_le16(&dat_[kDatFieldCountOffset]);
  r_->field_count = count;
  if (kDatHeaderSize + area > size) {
    problem(kCheckDataFile, 0, "field-name area of %d bytes runs past the end of the file", area);
    return false;
  }
  // The name area holds exactly the field names, each with its NUL.
  const uint8_t* p = &dat_[kDatHeaderSize];
  // For an 8-byte area "ID", NUL, "NAME", NUL, pos goes 0, 3, 8 and two names are taken. Two NULs
  // in a row give an empty name, which counts as a name too.
  int pos = 0;
  while (pos < area) {
    const void* nul = std::memchr(p + pos, 0, static_cast<size_t>(area - pos));
    if (!nul) {
      problem(kCheckDataFile, 0, "field-name area does not end with a NUL");
      break;
    }
    int end = static_cast<int>(static_cast<const uint8_t*>(nul) - p);
    r_->field_names.emplace_back(reinterpret_cast<const char*>(p + pos), static_cast<size_t>(end - pos));
    pos = end + 1;
  }
  if (static_cast<int>(r_->field_names.size()) != count)
    problem(kCheckDataFile, 0, "header says %d fields, the name area holds %zu names", count,
            r_->field_names.size());
  return true;
}

// Splits the file into records_ and free_blocks_, going from length word to length word. There is
// no other way to find where a block starts, so a block that does not fit in the file ends the
// walk.
void Checker::walk_data_blocks() {
  int64_t size = r_->data_size;
  int64_t off = kDatHeaderSize + get_le16(&dat_[kDatNameAreaSizeOffset]);
  int fields = r_->field_count;
  bool prev_free = false;
  FreeBlock prev{};
  // Every block advances the walk by at least 2 bytes, so it ends.
  while (off < size) {
    if (off + kDatLengthWordSize > size) {
      problem(kCheckDataFile, off, "length word cut off by the end of the file");
      return;
    }
    // Held in an int, where even -32768 can be negated without overflow.
    int len = get_le16s(&dat_[static_cast<size_t>(off)]);
    int abs_len = len < 0 ? -len : len;
    if (off + kDatLengthWordSize + abs_len > size) {
      problem(kCheckDataFile, off, "block of %d bytes runs past the end of the file (%lld bytes)", abs_len,
              static_cast<long long>(size));
      return;
    }
    int32_t addr = static_cast<int32_t>(off);
    // A record with no contents is valid when the database has no fields; with fields, a length of
    // 0 is reported below as damage.
    if (len > 0 || (len == 0 && fields == 0)) {
      uint32_t contents = static_cast<uint32_t>(off + kDatLengthWordSize);
      // Count the strings of the record's fields; the rest is slack.
      int found = 0, used = 0;
      const uint8_t* c = &dat_[contents];
      // With 2 fields and 10 bytes holding "AB", NUL, "C", NUL and five more bytes, used goes 0,
      // 3, 5 and the slack is 5. Limiting memchr to len - used keeps the search from running into
      // the next block.
      while (found < fields && used < len) {
        const void* nul = std::memchr(c + used, 0, static_cast<size_t>(len - used));
        if (!nul) break;
        used = static_cast<int>(static_cast<const uint8_t*>(nul) - c) + 1;
        ++found;
      }
      if (found < fields)
        problem(kCheckDataFile, off, "record holds %d of its %d fields", found, fields);
      // Kept even when fields are missing, so that index entries pointing here still find a live
      // record and can have their keys compared.
      records_.push_back(Record{addr, contents, len});
      ++r_->records;
      r_->record_bytes += len;
      r_->slack_bytes += len - used;
      prev_free = false;
    } else if (len == 0) {
      problem(kCheckDataFile, off, "block with length word 0");
      prev_free = false;
    } else {
      // Merging gains the second block's length word. Free blocks of 20000 and 12000 bytes would
      // make 32002 and should have been joined; 20000 and 12766 would make 32768, one more than a
      // length word holds, and may stay apart.
      FreeBlock fb{addr, abs_len};
      // Neighbouring free blocks are always merged unless the merged block
      // would not fit a length word.
      if (prev_free && prev.size + abs_len + kDatLengthWordSize <= kDatMaxBlock)
        problem(kCheckDataFile, off, "free block follows the free block at %d without being merged",
                prev.addr);
      free_blocks_.push_back(fb);
      ++r_->free_blocks;
      r_->free_bytes += abs_len;
      prev = fb;
      prev_free = true;
    }
    off += kDatLengthWordSize + abs_len;
  }
}

// --------------------------------------------------------------- index file

bool Checker::read_block(int32_t block, std::vector<uint8_t>* buf) {
  // Callers rely on the buffer being exactly B_ bytes and check offsets against that.
  // read_index_header must have accepted B_ before the first call.
  buf->resize(static_cast<size_t>(B_));
  size_t got = 0;
  // The block number is widened before multiplying, since block 5000000 of 512 bytes starts at
  // 2560000000, beyond 32 bits.
  int rc = ops_->read_at(idx_fd_, static_cast<int64_t>(block) * B_, buf->data(), buf->size(), &got);
  if (rc != 0 || got != buf->size()) {
    problem(kCheckIndexFile, block, "reading the block failed");
    return false;
  }
  return true;
}

// Answers false when no block can be addressed: the file will not open or is too short, or the
// block size is unusable. Other bad header values are reported, and then the start points of the
// walks are set to 0, so the rest of the file is still checked.
bool Checker::read_index_header() {
  int rc = ops_->open(r_->index_name, kFileOpenRead, &idx_fd_);
  if (rc != 0) {
    idx_fd_ = -1;
    problem(kCheckIndexFile, -1, "cannot open the index file (DOS error %d)", rc);
    return false;
  }
  int64_t size = 0;
  if (ops_->size(idx_fd_, &size) != 0 || size < 0) {
    problem(kCheckIndexFile, -1, "cannot read the index file's size");
    return false;
  }
  r_->index_size = size;
  uint8_t h[kHdrSize];
  size_t got = 0;
  if (ops_->read_at(idx_fd_, 0, h, sizeof h, &got) != 0 || got != sizeof h) {
    problem(kCheckIndexFile, 0, "file of %lld bytes is shorter than its header", static_cast<long long>(size));
    return false;
  }
  // The fields are copied to the report before the check word is compared, and a wrong check word
  // does not end the work, so a damaged header can still be shown and followed.
  B_ = get_le16(h + kHdrBlockSize);
  r_->block_size = B_;
  root_ = get_le32s(h + kHdrRoot);
  highest_ = get_le32s(h + kHdrHighest);
  first_leaf_ = get_le32s(h + kHdrFirstLeaf);
  last_leaf_ = get_le32s(h + kHdrLastLeaf);
  free_head_ = get_le32s(h + kHdrFreeHead);
  height_ = get_le16s(h + kHdrHeight);
  r_->height = height_;
  r_->highest_block = highest_;
  uint16_t check = get_le16(h + kHdrCheck);
  if (check != idx_header_check(h))
    problem(kCheckIndexFile, 0, "check word %04X, the header's words give %04X", check, idx_header_check(h));
  // This has to come before the divisions by B_ below.
  if (B_ < kIdxMinBlockSize) {
    problem(kCheckIndexFile, 0, "block size %d is below the smallest, %d", B_, kIdxMinBlockSize);
    return false;
  }
  int64_t blocks = size / B_;
  if (size % B_ != 0)
    problem(kCheckIndexFile, -1, "file size %lld is not a whole number of %d-byte blocks",
            static_cast<long long>(size), B_);
  if (blocks < 1) {
    problem(kCheckIndexFile, 0, "file holds no whole header block");
    return false;
  }
  // The block is read again in full to look at the bytes behind the header. One nonzero byte is
  // enough for a report, so the loop stops at the first.
  std::vector<uint8_t> b0;
  if (read_block(0, &b0)) {
    for (int i = kHdrSize; i < B_; ++i) {
      if (b0[static_cast<size_t>(i)] != 0) {
        problem(kCheckIndexFile, 0, "header block is not zero after the header (byte %d)", i);
        break;
      }
    }
  }
  // The walks are limited to blocks that are in the file and also allocated. With 10 blocks, a
  // highest block of 12 gives limit_ 9; a highest block of 6 gives limit_ 6 and a report of 3
  // blocks beyond it.
  if (highest_ < 0 || highest_ >= blocks) {
    problem(kCheckIndexFile, 0, "highest block %d, the file holds blocks 0 to %lld", highest_,
            static_cast<long long>(blocks - 1));
    limit_ = static_cast<int32_t>(std::min<int64_t>(blocks - 1, INT32_MAX));
  } else {
    limit_ = highest_;
    if (highest_ + 1 < blocks)
      problem(kCheckIndexFile, -1, "file holds %lld blocks beyond the highest allocated, %d",
              static_cast<long long>(blocks - 1 - highest_), highest_);
  }
  // 0 passes because it stands for "none" in each of these header fields.
  auto in_range = [&](int32_t b) { return b >= 0 && b <= limit_; };
  if (!in_range(root_)) problem(kCheckIndexFile, 0, "root block %d is out of range", root_);
  if (!in_range(first_leaf_)) problem(kCheckIndexFile, 0, "first leaf %d is out of range", first_leaf_);
  if (!in_range(last_leaf_)) problem(kCheckIndexFile, 0, "last leaf %d is out of range", last_leaf_);
  if (!in_range(free_head_)) problem(kCheckIndexFile, 0, "freed-list head %d is out of range", free_head_);
  if (height_ < 0 || height_ > kMaxHeight)
    problem(kCheckIndexFile, 0, "height %d is out of range", height_);
  // The four fields must be all zero or all nonzero. Root 7 with height 0, for example, is
  // reported.
  bool empty = root_ == 0;
  if (empty != (height_ == 0) || empty != (first_leaf_ == 0) || empty != (last_leaf_ == 0))
    problem(kCheckIndexFile, 0, "root %d, height %d, first leaf %d and last leaf %d disagree on emptiness",
            root_, height_, first_leaf_, last_leaf_);
  // After this a nonzero root_ is a block within limit_ and height_ is 1 to kMaxHeight, which
  // walk_node relies on for its subscripts and its depth.
  if (!in_range(root_) || height_ <= 0 || height_ > kMaxHeight) root_ = 0;  // no walk
  if (!in_range(free_head_)) free_head_ = 0;
  return true;
}

// Visits the subtree depth first, left to right, so each level's nodes and the leaves come in key
// order. block must be in 1..limit_. lo and hi point into the buffers of ancestor nodes, which
// stay alive because each call keeps its own buffer until its children are done.
void Checker::walk_node(int32_t block, int depth, const PairRef& lo, const PairRef& hi) {
  if (seen_[static_cast<size_t>(block)] != 0) {
    problem(kCheckIndexFile, block, "block is reached twice in the tree");
    return;
  }
  // Marked before the children are visited, so a child number that leads back to an ancestor is
  // caught instead of followed.
  seen_[static_cast<size_t>(block)] = 1;
  std::vector<uint8_t> buf;
  if (!read_block(block, &buf)) return;
  const uint8_t* b = buf.data();
  // One word tells three kinds of node apart: 0 is a freed node, kNodeLeafMark a leaf, and
  // anything else is an inner node with this as its leftmost child.
  int32_t first = get_le32s(b + kNodeFirst);
  if (first == 0) {
    problem(kCheckIndexFile, block, "freed node in the tree at level %d", depth);
    return;
  }
  bool leaf = first == kNodeLeafMark;
  if (leaf && depth != height_)
    problem(kCheckIndexFile, block, "leaf at level %d of a tree of height %d", depth, height_);
  // A leaf at the wrong level is reported and still checked, but an inner node at the bottom must
  // not be followed: this return is what keeps the recursion within height_.
  if (!leaf && depth >= height_) {
    problem(kCheckIndexFile, block, "inner node at level %d of a tree of height %d", depth, height_);
    return;
  }

  // Sibling chain of this level, in tree order.
  if (static_cast<int>(chains_.size()) < depth) chains_.resize(static_cast<size_t>(depth));
  // The recursion below can enlarge chains_ and r_->levels and move their elements, so ch and lv
  // must not be used once the first child has been walked.
  LevelChain& ch = chains_[static_cast<size_t>(depth - 1)];
  int32_t left = get_le32s(b + kNodeLeft), right = get_le32s(b + kNodeRight);
  // For neighbours 5 and 8 on a level, the right link of 5 must be 8 and the left link of 8 must
  // be 5. Both directions are tested, since either can be damaged alone.
  if (ch.prev == 0) {
    ch.first = block;
    if (left != 0) problem(kCheckIndexFile, block, "leftmost node of level %d has left sibling %d", depth, left);
  } else {
    if (ch.prev_right != block)
      problem(kCheckIndexFile, ch.prev, "right sibling is %d, the next node of level %d is %d", ch.prev_right,
              depth, block);
    if (left != ch.prev)
      problem(kCheckIndexFile, block, "left sibling is %d, the previous node of level %d is %d", left, depth,
              ch.prev);
  }
  ch.prev = block;
  ch.prev_right = right;

  if (static_cast<int>(r_->levels.size()) < depth) r_->levels.resize(static_cast<size_t>(depth));
  DbCheckLevel& lv = r_->levels[static_cast<size_t>(depth - 1)];
  ++lv.nodes;

  int count = get_le16s(b + kNodeCount);
  int low = get_le16(b + kNodeLowKey);
  int esz = leaf ? kLeafEntrySize : kInnerEntrySize;
  if (count < 0 || kNodeHeaderSize + count * esz > B_) {
    problem(kCheckIndexFile, block, "entry count %d does not fit the block", count);
    return;
  }
  // The entry table grows up from the node header and the keys fill the block's end, so the lowest
  // key offset must lie between the two. It may equal B_, when there are no key bytes.
  int entries_end = kNodeHeaderSize + count * esz;
  if (low < entries_end || low > B_) {
    problem(kCheckIndexFile, block, "lowest key offset %d outside %d..%d", low, entries_end, B_);
    return;
  }
  lv.entries += count;
  // The gap between table and keys is the unused part. In a 512-byte block with entries_end 112
  // and low 400, 224 bytes are used and 288 are free.
  lv.used_bytes += entries_end + (B_ - low);
  if (leaf && count == 0) problem(kCheckIndexFile, block, "leaf without entries");
  if (!leaf && count == 0 && depth == 1)
    problem(kCheckIndexFile, block, "root holds nothing but its leftmost child");

  std::vector<Entry> ents(static_cast<size_t>(count));
  bool packed = true;
  // pos is where the next unshared key must start. With low 400 in a 512-byte block, the keys
  // (400, 50), (400, 50) and (450, 62) move it to 450, leave it there as the second is shared,
  // then move it to 512, the block's end: packed.
  int pos = low;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = b + kNodeHeaderSize + i * esz;
    Entry& en = ents[static_cast<size_t>(i)];
    en.koff = get_le16(e + kEntKeyOffset);
    en.klen = get_le16(e + kEntKeyLength);
    en.addr = get_le32s(e + kEntAddress);
    en.child = leaf ? 0 : get_le32s(e + kEntChild);
    // No key byte is read before this test. A failure abandons the node and everything below it,
    // and check_unreached_blocks may then report those children as well.
    if (en.koff < low || en.koff + en.klen > B_) {
      problem(kCheckIndexFile, block, "entry %d: key at %d, %d bytes, outside the key area %d..%d", i, en.koff,
              en.klen, low, B_);
      return;
    }
    // Keys lie in entry order from the lowest key offset to the block's
    // end; a shared copy is one of the neighbour's (same offset and length).
    const Entry* prev = i > 0 ? &ents[static_cast<size_t>(i - 1)] : nullptr;
    bool shared = prev && en.koff == prev->koff && en.klen == prev->klen;
    if (!shared) {
      if (en.koff != pos) packed = false;
      pos = en.koff + en.klen;
      // Equal neighbours may still hold two copies (keys that differ only in
      // letter case, or equal keys brought together by a deletion): that
      // costs room, not order, so it is counted, not reported.
      if (prev && key_compare(b + en.koff, en.klen, b + prev->koff, prev->klen) == 0)
        ++r_->unshared_equal_keys;
    }
  }
  if (count > 0 && pos != B_) packed = false;
  if (!packed) problem(kCheckIndexFile, block, "key area is not packed in entry order up to the block's end");

  // Order within the node and against the bounds inherited from above.
  for (int i = 0; i < count; ++i) {
    const Entry& en = ents[static_cast<size_t>(i)];
    PairRef p{b + en.koff, en.klen, en.addr, true};
    if (i > 0) {
      const Entry& pe = ents[static_cast<size_t>(i - 1)];
      PairRef q{b + pe.koff, pe.klen, pe.addr, true};
      int c = pair_compare(q, p);
      if (c == 0) problem(kCheckIndexFile, block, "entries %d and %d are the same entry", i - 1, i);
      if (c > 0) problem(kCheckIndexFile, block, "entry %d is not above entry %d", i, i - 1);
    }
    // The lower separator is inclusive and the upper one exclusive: an entry equal to a separator
    // belongs in the child to its right.
    if (lo.set && pair_compare(p, lo) < 0)
      problem(kCheckIndexFile, block, "entry %d (%s, %d) is below its separator (%s, %d)", i,
              printable(p.key, p.len).c_str(), p.addr, printable(lo.key, lo.len).c_str(), lo.addr);
    if (hi.set && pair_compare(p, hi) >= 0)
      problem(kCheckIndexFile, block, "entry %d (%s, %d) is not below the next separator (%s, %d)", i,
              printable(p.key, p.len).c_str(), p.addr, printable(hi.key, hi.len).c_str(), hi.addr);
  }

  if (leaf) {
    // Only leaves whose entries passed all the bounds tests get this far. check_index_entries
    // depends on that when it reads them again without testing.
    leaves_.push_back(block);
    for (const Entry& en : ents) check_leaf_entry(block, b, en);
    return;
  }
  // A node with count entries has count + 1 children. With two entries e0 and e1 the children
  // cover lo to e0, e0 to e1, and e1 to hi, where the outer bounds come from the caller.
  for (int j = 0; j <= count; ++j) {
    int32_t child = j == 0 ? first : ents[static_cast<size_t>(j - 1)].child;
    // A bad child number costs that one subtree; the siblings are still walked.
    if (child < 1 || child > limit_) {
      problem(kCheckIndexFile, block, "child %d of entry %d is out of range", child, j - 1);
      continue;
    }
    PairRef clo = lo, chi = hi;
    if (j > 0) {
      const Entry& e = ents[static_cast<size_t>(j - 1)];
      clo = PairRef{b + e.koff, e.klen, e.addr, true};
    }
    if (j < count) {
      const Entry& e = ents[static_cast<size_t>(j)];
      chi = PairRef{b + e.koff, e.klen, e.addr, true};
    }
    walk_node(child, depth + 1, clo, chi);
  }
}

// Sorts entries by their first key byte. Entries of ordinary indexes pass without a check here,
// because the catalogue that explains them is not complete until the whole tree has been walked.
void Checker::check_leaf_entry(int32_t block, const uint8_t* b, const Entry& e) {
  const uint8_t* k = b + e.koff;
  // An empty key may start at the very end of the block, so this must come before the first byte
  // is read.
  if (e.klen == 0) {
    problem(kCheckIndexFile, block, "entry with an empty key");
    return;
  }
  uint8_t kind = k[0];
  if (kind == kKeyCatalogue) {
    // The key is copied because the node's buffer is released when walk_node returns.
    catalogue_.push_back(CatEntry{std::string(reinterpret_cast<const char*>(k), e.klen), e.addr, block});
  } else if (kind == kFreeAddrKind) {
    ++r_->free_addr_entries;
    if (e.klen != kFreeByAddrKeyLen)
      problem(kCheckIndexFile, block, "by-address free-space key of %d bytes", e.klen);
    else
      by_addr_.push_back(FreeEntry{static_cast<int32_t>(get_be32(k + 1)), e.addr, block});
  } else if (kind == kFreeSizeKind) {
    ++r_->free_size_entries;
    if (e.klen != kFreeBySizeKeyLen)
      problem(kCheckIndexFile, block, "by-size free-space key of %d bytes", e.klen);
    else
      by_size_.push_back(FreeEntry{e.addr, get_be16(k + 1), block});
  } else if (kind > kMaxIndexId) {
    problem(kCheckIndexFile, block, "key of unknown kind %02X", kind);
  }
}

void Checker::walk_free_list() {
  std::vector<uint8_t> buf;
  // Each step marks its block with 2, and a marked block ends the walk, so it takes at most limit_
  // steps even on a damaged list. A block without the freed mark is reported but its link is still
  // followed.
  int32_t b = free_head_;
  while (b != 0) {
    if (b < 1 || b > limit_) {
      problem(kCheckIndexFile, b, "freed-node list leads to a block out of range");
      return;
    }
    uint8_t& s = seen_[static_cast<size_t>(b)];
    if (s == 1) {
      problem(kCheckIndexFile, b, "block on the freed-node list is also in the tree");
      return;
    }
    if (s == 2) {
      problem(kCheckIndexFile, b, "freed-node list runs in a circle");
      return;
    }
    s = 2;
    ++r_->freed_nodes;
    if (!read_block(b, &buf)) return;
    if (get_le32s(buf.data() + kNodeFirst) != 0)
      problem(kCheckIndexFile, b, "block on the freed-node list is not marked freed");
    b = get_le32s(buf.data() + kNodeNextFree);
  }
}

void Checker::check_unreached_blocks() {
  // Block 0 is the header and is left out. Blocks below a node that the walk had to abandon turn
  // up here too, so one damaged node can bring many of these reports.
  for (int32_t b = 1; b <= limit_; ++b)
    if (seen_[static_cast<size_t>(b)] == 0)
      problem(kCheckIndexFile, b, "block is neither in the tree nor on the freed-node list");
}

// ---------------------------------------------------------- cross checks

void Checker::check_catalogue() {
  bool have_physical = false;
  for (size_t i = 0; i < catalogue_.size(); ++i) {
    const CatEntry& c = catalogue_[i];
    // 0x00, the index name, NUL, then each key field's name with its NUL.
    std::vector<std::string> parts;
    size_t pos = 1;
    // The final NUL guarantees that every find below succeeds. For 0x00, "BYNAME", NUL, "NAME",
    // NUL, 13 bytes in all, pos goes 1, 8, 13 and the parts are BYNAME and NAME.
    bool ok = c.key.size() >= 2 && c.key.back() == '\0';
    while (ok && pos < c.key.size()) {
      size_t nul = c.key.find('\0', pos);
      parts.push_back(c.key.substr(pos, nul - pos));
      pos = nul + 1;
    }
    if (!ok || parts.empty() || parts[0].empty()) {
      problem(kCheckIndexFile, c.block, "catalogue entry %s is not a name list",
              printable(reinterpret_cast<const uint8_t*>(c.key.data()), static_cast<int>(c.key.size())).c_str());
      continue;
    }
    DbCheckIndex ix;
    ix.name = parts[0];
    ix.id = c.id;
    ix.fields.assign(parts.begin() + 1, parts.end());
    // The range must be tested before the id is used as a subscript of id_pos_.
    if (c.id < 0 || c.id > kMaxIndexId) {
      problem(kCheckIndexFile, c.block, "index \"%s\" has id %d, outside 0..%d", ix.name.c_str(), c.id,
              kMaxIndexId);
      continue;
    }
    // The first definition of an id stays in force and later ones are dropped, so their entries
    // are checked against the first index's key fields.
    if (id_pos_[c.id] >= 0) {
      problem(kCheckIndexFile, c.block, "indexes \"%s\" and \"%s\" share id %d",
              r_->indexes[static_cast<size_t>(id_pos_[c.id])].name.c_str(), ix.name.c_str(), c.id);
      continue;
    }
    for (const DbCheckIndex& o : r_->indexes)
      if (names_equal(o.name, ix.name))
        problem(kCheckIndexFile, c.block, "index name \"%s\" is defined twice", ix.name.c_str());
    bool physical = names_equal(ix.name, kPhysicalIndexName);
    // The name and id 0 belong together, so each without the other is reported. The index is still
    // registered, which lets its entries be checked.
    if (physical != (c.id == 0))
      problem(kCheckIndexFile, c.block, "index \"%s\" has id %d", ix.name.c_str(), c.id);
    if (physical) {
      have_physical = true;
      if (!ix.fields.empty()) problem(kCheckIndexFile, c.block, "\"%s\" names key fields", kPhysicalIndexName);
    }
    std::vector<int> fields;
    for (const std::string& f : ix.fields) {
      int found = -1;
      for (size_t n = 0; n < r_->field_names.size(); ++n)
        if (names_equal(r_->field_names[n], f)) {
          found = static_cast<int>(n);
          break;
        }
      // Without any field names, as when the data file could not be read, every key field would be
      // reported, so nothing is said. The -1 is stored all the same to keep the field's place in
      // the key.
      if (found < 0 && !r_->field_names.empty())
        problem(kCheckIndexFile, c.block, "index \"%s\" names \"%s\", which is not a field", ix.name.c_str(),
                f.c_str());
      fields.push_back(found);
    }
    id_pos_[c.id] = static_cast<int>(r_->indexes.size());
    r_->indexes.push_back(ix);
    key_fields_.push_back(fields);
  }
  if (!have_physical) problem(kCheckIndexFile, -1, "the catalogue has no \"%s\"", kPhysicalIndexName);
}

const Record* Checker::record_at(int32_t addr) const {
  // The binary search depends on records_ being in address order. An address inside a record or at
  // a free block gives nullptr.
  auto it = std::lower_bound(records_.begin(), records_.end(), addr,
                             [](const Record& r, int32_t a) { return r.addr < a; });
  return it != records_.end() && it->addr == addr ? &*it : nullptr;
}

// The key of a record in an index: the id byte, then each key field's value
// with its NUL; it stops at the first field the record does not hold.
std::string Checker::record_key(const Record& rec, int index_pos) const {
  const DbCheckIndex& ix = r_->indexes[static_cast<size_t>(index_pos)];
  std::string key(1, static_cast<char>(ix.id));
  // Field starts, found once per call; records are short.
  std::vector<int> starts;
  // For contents "7", NUL, "SMITH", NUL the starts are 0 and 2. An index with id 3 on field 1 then
  // gives the byte 03, "SMITH" and a NUL: 7 bytes.
  const uint8_t* c = &dat_[rec.contents];
  int used = 0;
  while (static_cast<int>(starts.size()) < r_->field_count && used < rec.length) {
    const void* nul = std::memchr(c + used, 0, static_cast<size_t>(rec.length - used));
    if (!nul) break;
    starts.push_back(used);
    used = static_cast<int>(static_cast<const uint8_t*>(nul) - c) + 1;
  }
  for (int f : key_fields_[static_cast<size_t>(index_pos)]) {
    if (f < 0 || f >= static_cast<int>(starts.size())) break;
    // The append runs to the field's NUL, which the loop above has found inside the record.
    key += reinterpret_cast<const char*>(c + starts[static_cast<size_t>(f)]);
    key += '\0';
  }
  return key;
}

void Checker::check_index_entries() {
  size_t n = r_->indexes.size();
  // One flag per record for each index. Entries set the flags, and the second half of the method
  // looks for those still unset.
  std::vector<std::vector<uint8_t>> indexed(n, std::vector<uint8_t>(records_.size(), 0));
  std::vector<uint8_t> buf;
  for (int32_t leaf : leaves_) {
    if (!read_block(leaf, &buf)) continue;
    const uint8_t* b = buf.data();
    // The walk already checked this leaf's entries against the block.
    int count = get_le16s(b + kNodeCount);
    for (int i = 0; i < count; ++i) {
      const uint8_t* e = b + kNodeHeaderSize + i * kLeafEntrySize;
      int koff = get_le16(e + kEntKeyOffset), klen = get_le16(e + kEntKeyLength);
      int32_t addr = get_le32s(e + kEntAddress);
      if (klen == 0) continue;
      int id = b[koff];
      // Catalogue entries share first byte 0 with the id of "Physical Index", and free-space keys
      // lie above kMaxIndexId. Both kinds have their own checks.
      if (id == kKeyCatalogue || id > kMaxIndexId) continue;
      int ip = id_pos_[id];
      if (ip < 0) {
        problem(kCheckIndexFile, leaf, "entry %d belongs to index id %d, which is not defined", i, id);
        continue;
      }
      DbCheckIndex& ix = r_->indexes[static_cast<size_t>(ip)];
      ++ix.entries;
      const Record* rec = record_at(addr);
      if (!rec) {
        problem(kCheckIndexFile, leaf, "entry %d of \"%s\" points at %d, which is no live record", i,
                ix.name.c_str(), addr);
        continue;
      }
      // The key is rebuilt from the record and compared with folding, so a stored "smith" agrees
      // with a record holding "SMITH".
      std::string want = record_key(*rec, ip);
      if (key_compare(b + koff, klen, reinterpret_cast<const uint8_t*>(want.data()),
                      static_cast<int>(want.size())) != 0)
        problem(kCheckIndexFile, leaf, "entry %d of \"%s\": key %s, the record at %d gives %s", i,
                ix.name.c_str(), printable(b + koff, klen).c_str(), addr,
                printable(reinterpret_cast<const uint8_t*>(want.data()), static_cast<int>(want.size())).c_str());
      // rec points into records_, so the difference is the record's position. The flag is set even
      // after a key mismatch, which keeps the same record from being reported as missing too.
      uint8_t& seen = indexed[static_cast<size_t>(ip)][static_cast<size_t>(rec - records_.data())];
      if (seen) problem(kCheckIndexFile, leaf, "record at %d is in \"%s\" twice", addr, ix.name.c_str());
      seen = 1;
    }
  }
  int max_key = idx_max_key(B_);
  for (size_t ip = 0; ip < n; ++ip) {
    DbCheckIndex& ix = r_->indexes[ip];
    // The entries counted above exclude id 0, so without this every record would be reported
    // missing from "Physical Index".
    if (ix.id == 0) continue;
    for (size_t ri = 0; ri < records_.size(); ++ri) {
      if (indexed[ip][ri]) continue;
      // The engine adds the record but refuses a key too long to store.
      if (static_cast<int>(record_key(records_[ri], static_cast<int>(ip)).size()) > max_key) {
        // The key length includes the id byte and each field's NUL. Such a record is counted for
        // the report, not treated as a problem.
        ++ix.unkeyable;
        continue;
      }
      problem(kCheckDataFile, records_[ri].addr, "record is missing from index \"%s\"", ix.name.c_str());
    }
  }
}

void Checker::check_free_space() {
  // The data file is taken as the truth. Each entry must match a block found there, and then each
  // block must have an entry of both kinds.
  std::map<int32_t, int32_t> blocks;  // address -> size, from the data file
  for (const FreeBlock& f : free_blocks_) blocks[f.addr] = f.size;
  std::map<int32_t, int32_t> by_addr;
  for (const FreeEntry& e : by_addr_) {
    // emplace keeps the first entry for an address and answers false for a second one.
    if (!by_addr.emplace(e.addr, e.size).second)
      problem(kCheckIndexFile, e.block, "two by-address free-space entries for %d", e.addr);
    auto it = blocks.find(e.addr);
    if (it == blocks.end())
      problem(kCheckIndexFile, e.block, "by-address free-space entry for %d (%d bytes) matches no free block",
              e.addr, e.size);
    else if (it->second != e.size)
      problem(kCheckIndexFile, e.block, "by-address free-space entry for %d says %d bytes, the block has %d",
              e.addr, e.size, it->second);
  }
  // Two entries for one address with different sizes are both kept here; the comparison with the
  // block exposes the wrong one. A block whose by-size entry has a wrong size is therefore also
  // reported as having none.
  std::set<std::pair<int32_t, int32_t>> by_size;  // (address, size)
  for (const FreeEntry& e : by_size_) {
    if (!by_size.emplace(e.addr, e.size).second)
      problem(kCheckIndexFile, e.block, "two by-size free-space entries for %d", e.addr);
    auto it = blocks.find(e.addr);
    if (it == blocks.end())
      problem(kCheckIndexFile, e.block, "by-size free-space entry for %d (%d bytes) matches no free block",
              e.addr, e.size);
    else if (it->second != e.size)
      problem(kCheckIndexFile, e.block, "by-size free-space entry for %d says %d bytes, the block has %d",
              e.addr, e.size, it->second);
  }
  for (const auto& [addr, size] : blocks) {
    if (!by_addr.count(addr))
      problem(kCheckDataFile, addr, "free block of %d bytes has no by-address free-space entry", size);
    if (!by_size.count({addr, size}))
      problem(kCheckDataFile, addr, "free block of %d bytes has no by-size free-space entry", size);
  }
}

}  // namespace

// Whatever out held before is discarded, and it must not be null. A null base_name is treated as
// an empty name. The answer is that of Checker::run, and the files are closed when c goes out of
// scope.
int db_check(const char* base_name, DbCheckReport* out) {
  *out = DbCheckReport{};
  Checker c(out);
  return c.run(base_name ? base_name : "");
}

const char* db_check_file_name(DbCheckFile f) { return f == kCheckDataFile ? "DB" : "IDX"; }

// Works from the report alone, so it can also print one left incomplete by an unreadable file; the
// parts that were not reached show their initial values.
std::string db_check_format(const DbCheckReport& r) {
  std::string s;
  char line[512];
  // Every caller passes a literal format; the lambda only forwards it.
  auto add = [&](const char* fmt, auto... args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // A single add is cut at 511 characters, the newline included. Longer output has to be spread
    // over several calls.
    std::snprintf(line, sizeof line, fmt, args...);
#pragma GCC diagnostic pop
    s += line;
  };
  // int64_t is not long long on every platform, and %lld needs exactly that type.
  auto ll = [](int64_t v) { return static_cast<long long>(v); };
  add("%s: %lld bytes, %d fields\n", r.data_name.c_str(), ll(r.data_size), r.field_count);
  add("  records: %lld (%lld bytes, %lld of them slack)\n", ll(r.records), ll(r.record_bytes),
      ll(r.slack_bytes));
  add("  free blocks: %lld (%lld bytes)\n", ll(r.free_blocks), ll(r.free_bytes));
  add("%s: %lld bytes, block size %d, height %d, highest block %lld, %lld freed nodes\n", r.index_name.c_str(),
      ll(r.index_size), r.block_size, r.height, ll(r.highest_block), ll(r.freed_nodes));
  for (size_t i = 0; i < r.levels.size(); ++i) {
    const DbCheckLevel& lv = r.levels[i];
    // Three nodes of 512 bytes with 1152 bytes used give 75.0. The tests avoid dividing by zero
    // when no node or block size was read.
    double fill = lv.nodes > 0 && r.block_size > 0
                      ? 100.0 * static_cast<double>(lv.used_bytes) / (static_cast<double>(lv.nodes) * r.block_size)
                      : 0.0;
    add("  level %zu%s: %lld nodes, %lld entries, fill %.1f%%\n", i + 1,
        i + 1 == r.levels.size() ? " (leaves)" : "", ll(lv.nodes), ll(lv.entries), fill);
  }
  add("  free-space entries: %lld by size, %lld by address\n", ll(r.free_size_entries), ll(r.free_addr_entries));
  if (r.unshared_equal_keys > 0)
    add("  equal neighbouring keys stored twice: %lld\n", ll(r.unshared_equal_keys));
  for (const DbCheckIndex& ix : r.indexes) {
    std::string fields;
    for (const std::string& f : ix.fields) fields += (fields.empty() ? "" : ", ") + f;
    // "Physical Index" has no entries counted for it in the tree, so no number is printed.
    if (ix.id == 0)
      add("  index %-16s id %2d\n", ix.name.c_str(), ix.id);
    else
      add("  index %-16s id %2d  %lld entries  (%s)\n", ix.name.c_str(), ix.id, ll(ix.entries), fields.c_str());
    if (ix.unkeyable > 0) add("    %lld records with keys too long to index\n", ll(ix.unkeyable));
  }
  if (r.problem_count == 0) {
    s += "no problems found\n";
  } else {
    add("%lld problems:\n", ll(r.problem_count));
    for (const DbCheckProblem& p : r.problems) {
      // A negative block number marks a problem of the file as a whole. Otherwise it is a byte
      // offset in the data file or a block number in the index file.
      if (p.block < 0)
        add("  %s: %s\n", db_check_file_name(p.file), p.what.c_str());
      else
        add("  %s %s %lld: %s\n", db_check_file_name(p.file), p.file == kCheckDataFile ? "offset" : "block",
            ll(p.block), p.what.c_str());
    }
    // Appears when problem() went on counting after the list of texts was full.
    if (r.problem_count > static_cast<int64_t>(r.problems.size()))
      add("  ... and %lld more\n", ll(r.problem_count - static_cast<int64_t>(r.problems.size())));
  }
  return s;
}
