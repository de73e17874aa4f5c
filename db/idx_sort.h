// Sorting the entries (key, record address) of an index build in bounded
// memory: entries gather in a buffer of a fixed size; a full buffer is
// sorted and written to a scratch file as one sorted run, and the runs are
// merged when the entries are read back. Entries come out in the index
// file's order: the default key comparison, then the address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class KeySorter {
 public:
  // scratch: the file for sorted runs (made only when the entries do not
  // fit the buffer, removed when the sorter goes); budget: the bytes the
  // sorter may hold (entries, their order and the merge's read buffers);
  // max_key: the longest key it will be given.
  KeySorter(std::string scratch, size_t budget, int max_key);
  ~KeySorter();
  KeySorter(const KeySorter&) = delete;
  KeySorter& operator=(const KeySorter&) = delete;

  // 1, or -1 when a run could not be written (db_errno 7) or memory ran out
  // (db_errno 5).
  int add(const uint8_t* key, int klen, int32_t addr);
  // Ends the adding; 1 or -1 as above.
  int finish();
  // The next entry in order: 1 (key valid until the next call), 0 at the
  // end, -1 when a run could not be read back (db_errno 7).
  int next(const uint8_t** key, int* klen, int32_t* addr);
  // Sorted runs written to the scratch file so far (0: all in memory).
  int runs_written() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> p_;
};
