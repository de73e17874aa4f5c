// Free space in the data file: worst-fit allocation from the largest free
// block, and freeing with coalescing of adjacent free blocks. The free
// blocks are known through their by-size and by-address entries in the
// index file; each entry is checked against the block's own length word
// before the block is reused or merged, so a damaged index file cannot
// make a record overwrite live data.
#include "db/dat_format.h"
#include "db/db_internal.h"

namespace {

struct FreeKey {
  uint8_t b[5];
  int len;
};

FreeKey size_key(int32_t size) {
  FreeKey k{};
  k.b[0] = kFreeBySizeKind;
  put_be16(k.b + 1, static_cast<uint32_t>(size));
  k.len = kFreeBySizeKeyLen;
  return k;
}

FreeKey addr_key(int32_t addr) {
  FreeKey k{};
  k.b[0] = kFreeByAddrKind;
  put_be32(k.b + 1, static_cast<uint32_t>(addr));
  k.len = kFreeByAddrKeyLen;
  return k;
}

int corrupt() { return db_fail(kDbErrCorrupt); }

// Reads the key under the free-space cursor (up to 5 bytes).
int cursor_key(DbHandle* db, uint8_t* key, int* len) {
  if (bt_key_length(db->fs, len) != 1) return -1;
  uint8_t buf[8] = {};
  if (bt_read_key(db->fs, buf, 8) != 1) return -1;
  for (int i = 0; i < 5 && i < *len; ++i) key[i] = buf[i];
  return 1;
}

// A free block named by the entries must be inside the file and carry the
// matching negative length word.
int check_free_block(DbHandle* db, int32_t addr, int32_t size) {
  if (addr < db->first_block || size <= 0 || size > kDatMaxBlock || addr + 2 + static_cast<int64_t>(size) > db->dat_size)
    return corrupt();
  int16_t L = 0;
  if (dat_length_word(db, addr, &L) != 1) return -1;
  if (L != -size) return corrupt();
  return 1;
}

int write_length(DbHandle* db, int32_t addr, int32_t L) {
  uint8_t w[2];
  put_le16(w, static_cast<uint16_t>(static_cast<int16_t>(L)));
  return dat_write_at(db, addr, w, 2);
}

int replace_entries(DbHandle* db, int32_t old_addr, int32_t old_size, int32_t new_addr, int32_t new_size) {
  FreeKey os = size_key(old_size), ns = size_key(new_size);
  FreeKey oa = addr_key(old_addr), na = addr_key(new_addr);
  if (bt_replace(db->fs, os.b, os.len, old_addr, ns.b, ns.len, new_addr, true) != 1) return corrupt();
  if (bt_replace(db->fs, oa.b, oa.len, old_size, na.b, na.len, new_size, false) != 1) return corrupt();
  return 1;
}

int remove_entries(DbHandle* db, int32_t addr, int32_t size) {
  FreeKey s = size_key(size), a = addr_key(addr);
  if (bt_delete(db->fs, s.b, s.len, addr) != 1) return corrupt();
  if (bt_delete(db->fs, a.b, a.len, size) != 1) return corrupt();
  return 1;
}

}  // namespace

int dat_find_space(DbHandle* db, int32_t n, int32_t* addr, int16_t* len) {
  if (!db->fs) return 0;  // without an index file, records go at the end
  int32_t a;
  int r = bt_last(db->fs, &a);
  if (r == kBtBoi) return 0;
  if (r != 1) return corrupt();
  uint8_t key[5];
  int klen;
  if (cursor_key(db, key, &klen) != 1) return corrupt();
  if (klen != kFreeBySizeKeyLen || key[0] != kFreeBySizeKind) return 0;
  int32_t S = get_be16(key + 1);
  int32_t A = a;
  if (S < n) return 0;
  if (check_free_block(db, A, S) != 1) return -1;
  if (n + 2 >= S) {
    if (remove_entries(db, A, S) != 1) return -1;
    *addr = A;
    *len = static_cast<int16_t>(S);
    return 1;
  }
  int32_t rest_addr = A + n + 2, rest = S - n - 2;
  if (write_length(db, rest_addr, -rest) != 1) return -1;
  if (replace_entries(db, A, S, rest_addr, rest) != 1) return -1;
  *addr = A;
  *len = static_cast<int16_t>(n);
  return 1;
}

int dat_free_block(DbHandle* db, int32_t A, int32_t S) {
  if (A < db->first_block || S <= 0 || A + 2 + static_cast<int64_t>(S) > db->dat_size) return db_fail(kDbErrIo);
  if (!db->fs) return write_length(db, A, -S);  // no index file: the space is only marked free
  // The following free block F and the preceding one P, by address.
  FreeKey ak = addr_key(A);
  int32_t v;
  int r = bt_find(db->fs, ak.b, ak.len, &v);
  if (r == -1) return corrupt();
  if (r == kBtExact) return corrupt();  // already free
  bool has_f = false, has_p = false;
  int32_t f_addr = 0, f_size = 0, p_addr = 0, p_size = 0;
  uint8_t key[5];
  int klen;
  if (r == kBtGreater) {
    if (cursor_key(db, key, &klen) != 1) return corrupt();
    if (klen == kFreeByAddrKeyLen && key[0] == kFreeByAddrKind) {
      has_f = true;
      f_addr = static_cast<int32_t>(get_be32(key + 1));
      f_size = v;
    }
  }
  r = bt_prev(db->fs, &v);
  if (r == -1) return corrupt();
  if (r == 1) {
    if (cursor_key(db, key, &klen) != 1) return corrupt();
    if (klen == kFreeByAddrKeyLen && key[0] == kFreeByAddrKind) {
      has_p = true;
      p_addr = static_cast<int32_t>(get_be32(key + 1));
      p_size = v;
    }
  }
  bool p_adj = has_p && static_cast<int64_t>(p_addr) + p_size + 2 == A;
  bool f_adj = has_f && static_cast<int64_t>(A) + S + 2 == f_addr;
  if (p_adj && check_free_block(db, p_addr, p_size) != 1) return -1;
  if (f_adj && check_free_block(db, f_addr, f_size) != 1) return -1;
  // A merged block must still fit its 16-bit length word: a merge that
  // would pass 32767 bytes is not made and the neighbours stay apart.
  if (p_adj && f_adj && p_size + S + f_size + 4 > kDatMaxBlock) {
    if (p_size + S + 2 <= kDatMaxBlock) f_adj = false;
    else if (S + f_size + 2 <= kDatMaxBlock) p_adj = false;
    else p_adj = f_adj = false;
  }
  if (p_adj && !f_adj && p_size + S + 2 > kDatMaxBlock) p_adj = false;
  if (f_adj && !p_adj && S + f_size + 2 > kDatMaxBlock) f_adj = false;

  if (p_adj && f_adj) {
    int32_t size = p_size + S + f_size + 4;
    if (write_length(db, p_addr, -size) != 1) return -1;
    if (replace_entries(db, p_addr, p_size, p_addr, size) != 1) return -1;
    return remove_entries(db, f_addr, f_size);
  }
  if (p_adj) {
    int32_t size = p_size + S + 2;
    if (write_length(db, p_addr, -size) != 1) return -1;
    return replace_entries(db, p_addr, p_size, p_addr, size);
  }
  if (f_adj) {
    int32_t size = S + f_size + 2;
    if (write_length(db, A, -size) != 1) return -1;
    return replace_entries(db, f_addr, f_size, A, size);
  }
  if (write_length(db, A, -S) != 1) return -1;
  FreeKey sk = size_key(S);
  if (bt_insert(db->fs, sk.b, sk.len, A, true) != 1) return corrupt();
  if (bt_insert(db->fs, ak.b, ak.len, S, false) != 1) return corrupt();
  return 1;
}

int dat_list_free_blocks(DbHandle* db) {
  if (!db->fs) return 1;
  // The run of free blocks met last: neighbours in the file are joined
  // into one block while the joined block fits its length word.
  int32_t run_addr = 0, run_size = 0;
  bool in_run = false, joined = false;
  auto end_run = [&]() -> int {
    if (!in_run) return 1;
    in_run = false;
    if (joined && write_length(db, run_addr, -run_size) != 1) return -1;
    FreeKey sk = size_key(run_size), ak = addr_key(run_addr);
    if (bt_insert(db->fs, sk.b, sk.len, run_addr, true) != 1) return corrupt();
    if (bt_insert(db->fs, ak.b, ak.len, run_size, false) != 1) return corrupt();
    return 1;
  };
  int64_t pos = db->first_block;
  while (pos + kDatLengthWordSize <= db->dat_size) {
    int16_t L = 0;
    if (dat_length_word(db, static_cast<int32_t>(pos), &L) != 1) return -1;
    const int32_t size = L < 0 ? -static_cast<int32_t>(L) : L;
    // As in the walk in file order: a block cut short by the end of the
    // file ends the walk, a length word 0 is damage.
    if (pos + kDatLengthWordSize + size > db->dat_size) break;
    if (L == 0 && db->nfields > 0) return db_fail(kDbErrIo);
    if (L >= 0) {
      if (end_run() != 1) return -1;
    } else if (in_run && run_size + size + kDatLengthWordSize <= kDatMaxBlock) {
      run_size += size + kDatLengthWordSize;
      joined = true;
    } else {
      if (end_run() != 1) return -1;
      in_run = true;
      joined = false;
      run_addr = static_cast<int32_t>(pos);
      run_size = size;
    }
    pos += kDatLengthWordSize + size;
  }
  return end_run();
}
