// Search and navigation of an index: find, first, next, previous, last,
// match, mark and return to the mark. A keyed index is the run of entries
// whose key begins with its id; "Physical Index" walks the data file.
#include "db/db_internal.h"

namespace {

// After the cursor landed on an entry: in the run, state 1; otherwise the
// index has left its run (forwards: EOI, backwards: BOI).
int check_run(IndexHandle* ix, bool forward) {
  uint8_t b[2] = {};
  if (bt_read_key(ix->cur, b, 1) != 1) return db_fail(kDbErrCorrupt);
  if (b[0] == ix->id) {
    ix->state = 1;
    return 1;
  }
  ix->state = forward ? kAtEnd : kAtBegin;
  return ix->state;
}

int cursor_result(IndexHandle* ix, int r, bool forward) {
  if (r == kBtOnEntry || r == kBtExact || r == kBtGreater) return check_run(ix, forward);
  if (r == kBtBoi || r == kBtEoi) {
    ix->state = static_cast<int16_t>(r);
    return r;
  }
  return db_fail(kDbErrCorrupt);
}

// Positions the cursor on the first entry at or after the one-byte key b.
int seek_byte(IndexHandle* ix, int b) {
  uint8_t k = static_cast<uint8_t>(b);
  int32_t a;
  int r = bt_find(ix->cur, &k, 1, &a);
  if (r == -1) return db_fail(kDbErrCorrupt);
  return r;
}

int step_back(IndexHandle* ix) {
  int32_t a;
  return cursor_result(ix, bt_prev(ix->cur, &a), false);
}

}  // namespace

static int idx_find_body(DbHandle* db, IndexHandle* idx, const char* const* values) {
  if (!db_enter(db, idx)) return -1;
  if (idx->id == 0) return db_fail(kDbErrNotAllowed);
  std::vector<uint8_t> key;
  int len = db_build_key(idx, values, false, &key);
  if (len < 0) return -1;
  int32_t a;
  int r = bt_find(idx->cur, key.data(), len, &a);
  if (r == kBtExact) {
    idx->state = 1;
    return kFoundExact;
  }
  if (r == kBtGreater) {
    if (check_run(idx, true) == -1) return -1;
    return kFoundClosest;
  }
  if (r == kBtEoi) {
    idx->state = kAtEnd;
    return kFoundClosest;
  }
  return db_fail(kDbErrCorrupt);
}

static int idx_first_body(DbHandle* db, IndexHandle* idx) {
  if (!db_enter(db, idx)) return -1;
  if (idx->id == 0) {
    int32_t a;
    int r = dat_first(db, &a);
    if (r == 1) {
      idx->addr = a;
      idx->state = 1;
      return 1;
    }
    idx->addr = 0;
    idx->state = kAtEnd;
    return r == -1 ? -1 : kAtEnd;
  }
  int r = seek_byte(idx, idx->id);
  if (r == -1) return -1;
  return cursor_result(idx, r, true);
}

static int idx_next_body(DbHandle* db, IndexHandle* idx) {
  if (!db_enter(db, idx)) return -1;
  if (idx->state == kAtBegin) return idx_first(db, idx);
  if (idx->state == kAtEnd) return kAtEnd;
  if (idx->id == 0) {
    int32_t a;
    int r = dat_next(db, idx->addr, &a);
    if (r == 1) {
      idx->addr = a;
      return 1;
    }
    if (r == -1) return -1;
    idx->addr = 0;
    idx->state = kAtEnd;
    return kAtEnd;
  }
  int32_t a;
  return cursor_result(idx, bt_next(idx->cur, &a), true);
}

static int idx_prev_body(DbHandle* db, IndexHandle* idx) {
  if (!db_enter(db, idx)) return -1;
  if (idx->id == 0) return db_fail(kDbErrNotAllowed);
  if (idx->state == kAtBegin) return kAtBegin;
  if (idx->state == kAtEnd && seek_byte(idx, idx->id + 1) == -1) return -1;
  return step_back(idx);
}

static int idx_last_body(DbHandle* db, IndexHandle* idx) {
  if (!db_enter(db, idx)) return -1;
  if (idx->id == 0) return db_fail(kDbErrNotAllowed);
  if (seek_byte(idx, idx->id + 1) == -1) return -1;
  return step_back(idx);
}

static int idx_match_body(DbHandle* db, IndexHandle* idx, const char* const* values) {
  if (!db_enter(db, idx)) return -1;
  if (idx->id == 0) return db_fail(kDbErrCorrupt);
  if (idx->state != 1) return db_fail(kDbErrNoCurrent);
  int len = 0;
  int r = bt_key_length(idx->cur, &len);
  if (r != 1) return r == kBtBoi || r == kBtEoi ? db_fail(kDbErrNoCurrent) : db_fail(kDbErrCorrupt);
  std::vector<uint8_t> key(static_cast<size_t>(len) + 1);
  if (bt_read_key(idx->cur, key.data(), len + 1) != 1) return db_fail(kDbErrCorrupt);
  if (len < 1 || key[0] != idx->id) return db_fail(kDbErrNoCurrent);
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  size_t p = 1;
  for (size_t j = 0; j < idx->fields.size() && values && values[j]; ++j) {
    const unsigned char* v = reinterpret_cast<const unsigned char*>(values[j]);
    for (;; ++v, ++p) {
      unsigned char k = p < static_cast<size_t>(len) ? key[p] : 0;
      if (fold(k) != fold(*v)) return 0;
      if (!*v) break;
    }
    ++p;
  }
  return 1;
}

static int idx_mark_body(DbHandle* db, IndexHandle* idx) {
  if (!db_enter(db, idx)) return -1;
  if (idx->id == 0) return db_fail(kDbErrNotAllowed);
  int32_t a;
  if (idx->state == 1 && idx_current_addr(idx, &a) == -1) return -1;
  if (bt_mark(idx->cur) != 1) return db_fail(kDbErrCorrupt);
  // Before the first or after the last record the index's own state is
  // what the mark keeps: its cursor then rests on a neighbouring index's
  // entry, which later changes can carry into this index.
  idx->mark_state = idx->state == 1 ? 1 : idx->state;
  return 1;
}

static int idx_goto_mark_body(DbHandle* db, IndexHandle* idx) {
  if (!db_enter(db, idx)) return -1;
  if (idx->id == 0) return db_fail(kDbErrNotAllowed);
  if (idx->mark_state == kAtBegin || idx->mark_state == kAtEnd) {
    int32_t a;
    if (bt_goto_mark(idx->cur, &a) == -1) return db_fail(kDbErrCorrupt);
    idx->state = idx->mark_state;
    return idx->state;
  }
  int32_t a;
  int r = bt_goto_mark(idx->cur, &a);
  if (r == kBtOnEntry) {
    // A mark that followed its entry out of the run (the entries after it
    // were deleted) stands where the run ends.
    uint8_t b[2] = {};
    if (bt_read_key(idx->cur, b, 1) != 1) return db_fail(kDbErrCorrupt);
    if (b[0] != idx->id) {
      idx->state = b[0] > idx->id ? kAtEnd : kAtBegin;
      return idx->state;
    }
    idx->state = 1;
    return 1;
  }
  if (r == kBtBoi || r == kBtEoi) {
    idx->state = static_cast<int16_t>(r);
    return r;
  }
  return db_fail(kDbErrCorrupt);
}

// Public entry points: no exception leaves the engine.
int idx_find(DbHandle* db, IndexHandle* idx, const char* const* values) {
  return db_guard([&] { return idx_find_body(db, idx, values); }, -1);
}

int idx_first(DbHandle* db, IndexHandle* idx) {
  return db_guard([&] { return idx_first_body(db, idx); }, -1);
}

int idx_next(DbHandle* db, IndexHandle* idx) {
  return db_guard([&] { return idx_next_body(db, idx); }, -1);
}

int idx_prev(DbHandle* db, IndexHandle* idx) {
  return db_guard([&] { return idx_prev_body(db, idx); }, -1);
}

int idx_last(DbHandle* db, IndexHandle* idx) {
  return db_guard([&] { return idx_last_body(db, idx); }, -1);
}

int idx_match(DbHandle* db, IndexHandle* idx, const char* const* values) {
  return db_guard([&] { return idx_match_body(db, idx, values); }, -1);
}

int idx_mark(DbHandle* db, IndexHandle* idx) {
  return db_guard([&] { return idx_mark_body(db, idx); }, -1);
}

int idx_goto_mark(DbHandle* db, IndexHandle* idx) {
  return db_guard([&] { return idx_goto_mark_body(db, idx); }, -1);
}
