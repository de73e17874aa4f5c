// Helpers shared by the model test and the checker tests: a temporary data
// directory, raw access to a database's files through file_ops() (so the
// tests damage exactly the bytes the engine reads), and a small reader of
// the index file's nodes for finding blocks and entries to damage.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/idx_format.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    // DOS names: every component of the path stays within 8.3.
    char tmpl[] = "/tmp/kvXXXXXX";
    const char* p = mkdtemp(tmpl);
    if (p) path_ = p;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // A database name inside the directory; C: maps to the host root.
  std::string db(const std::string& base) const { return path_ + "/" + base; }

 private:
  std::string path_;
};

// A started engine (the program's pool) and an empty directory per test.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dos_reset_drives();
    db_shutdown();
    ASSERT_EQ(db_init(kPoolBuffers, kIdxBlockSize), 1);
    ASSERT_FALSE(dir_.path().empty());
  }
  void TearDown() override { db_shutdown(); }
  TempDir dir_;
};

// Runs the korvil-check tool with args (shell words) and answers its exit
// status, with everything it printed in *out.
inline int run_korvil_check(const std::string& args, std::string* out) {
  out->clear();
  std::string cmd = std::string(KORVIL_BINARY_DIR) + "/tools/korvil-check " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  int st = pclose(p);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

struct DbFileNames {
  std::string data, index;
};

inline DbFileNames db_files_of(const std::string& name) {
  char d[kDbMaxFileName + 1], i[kDbMaxFileName + 1];
  DbFileNames n;
  if (db_make_file_names(name.c_str(), d, i) == 1) {
    n.data = d;
    n.index = i;
  }
  return n;
}

inline std::vector<uint8_t> file_bytes(const std::string& dos_name) {
  std::vector<uint8_t> out;
  int fd = -1;
  if (file_ops()->open(dos_name, kFileOpenRead, &fd) != 0) return out;
  int64_t size = 0;
  file_ops()->size(fd, &size);
  out.resize(static_cast<size_t>(size));
  size_t got = 0;
  if (size > 0) file_ops()->read_at(fd, 0, out.data(), out.size(), &got);
  out.resize(got);
  file_ops()->close(fd);
  return out;
}

inline bool file_write(const std::string& dos_name, const std::vector<uint8_t>& bytes) {
  int fd = -1;
  if (file_ops()->open(dos_name, kFileCreate, &fd) != 0) return false;
  bool ok = bytes.empty() || file_ops()->write_at(fd, 0, bytes.data(), bytes.size()) == 0;
  file_ops()->close(fd);
  return ok;
}

// One node of an index file image, read through the format's offsets.
struct NodeView {
  const std::vector<uint8_t>* img = nullptr;
  int B = 0;
  int32_t block = 0;
  size_t base() const { return static_cast<size_t>(block) * static_cast<size_t>(B); }
  const uint8_t* p() const { return img->data() + base(); }
  bool leaf() const { return get_le32s(p() + kNodeFirst) == kNodeLeafMark; }
  int count() const { return get_le16s(p() + kNodeCount); }
  int esz() const { return leaf() ? kLeafEntrySize : kInnerEntrySize; }
  size_t entry_offset(int i) const { return base() + kNodeHeaderSize + static_cast<size_t>(i * esz()); }
  const uint8_t* key(int i) const { return img->data() + base() + get_le16(img->data() + entry_offset(i)); }
  int key_length(int i) const { return get_le16(img->data() + entry_offset(i) + kEntKeyLength); }
};

inline int idx_block_size(const std::vector<uint8_t>& img) { return get_le16(img.data() + kHdrBlockSize); }

// The leaves of the tree from the first leaf along the right-sibling links
// (for sound fixtures only; bounded by the number of blocks).
inline std::vector<int32_t> idx_leaves(const std::vector<uint8_t>& img) {
  std::vector<int32_t> out;
  int B = idx_block_size(img);
  size_t blocks = img.size() / static_cast<size_t>(B);
  int32_t b = get_le32s(img.data() + kHdrFirstLeaf);
  while (b > 0 && static_cast<size_t>(b) < blocks && out.size() < blocks) {
    out.push_back(b);
    b = get_le32s(img.data() + static_cast<size_t>(b) * static_cast<size_t>(B) + kNodeRight);
  }
  return out;
}

// Finds the first leaf entry whose key begins with kind; false when none.
inline bool idx_find_entry(const std::vector<uint8_t>& img, uint8_t kind, NodeView* node, int* slot) {
  int B = idx_block_size(img);
  for (int32_t b : idx_leaves(img)) {
    NodeView v{&img, B, b};
    for (int i = 0; i < v.count(); ++i) {
      if (v.key_length(i) > 0 && v.key(i)[0] == kind) {
        *node = v;
        *slot = i;
        return true;
      }
    }
  }
  return false;
}
