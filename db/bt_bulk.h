// Building a run of the tree from entries that arrive in ascending order and
// all lie after every entry the tree holds: each goes at the end of the last
// leaf; a full leaf is followed by a new one, and a full node on any level
// above by a new node on that level, each with the separator of the node
// below, so the leaves come out full and the levels are made bottom up.
// The tree stays what insertion keeps it: every level a linked list, each
// separator the first entry under its child, so later insertions and
// deletions treat it like any other.
#pragma once

#include <cstdint>
#include <memory>

struct BtCursor;

class BtAppender {
 public:
  BtAppender();
  ~BtAppender();
  BtAppender(const BtAppender&) = delete;
  BtAppender& operator=(const BtAppender&) = delete;

  // Starts on the file of c (its comparison orders and shares keys):
  // 1, or -1 (bt_errno) when the tree's right edge cannot be read.
  int begin(BtCursor* c);
  // Whether (key, addr) lies after the tree's last entry: 1, 0, or -1.
  int after_last(const uint8_t* key, int klen, int32_t addr);
  // Appends one entry, which must lie after every entry already in the
  // tree (and after the one appended before it). 1, or -1 (bt_errno).
  int add(const uint8_t* key, int klen, int32_t addr);
  // Writes the nodes the appender still holds: 1, or -1 (bt_errno). Until
  // then the tree is not whole on disk or for readers.
  int end();

  struct Impl;

 private:
  std::unique_ptr<Impl> p_;
};
