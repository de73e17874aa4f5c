// Reading a FAT volume: BPB checks, FAT entries, chains and directories.
#include "platform/fat_volume.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

// Turns a medium's bytes into cluster chains, directory entries and file contents. FatVolume::open
// reads the boot sector and hands its figures to setup, which checks them and derives the offsets
// and cluster count the other methods work from, so open must have returned kFatOk before they are
// called. Directory and file reads walk the FAT through chain and fat_entry, then turn cluster
// numbers into byte offsets. FAT blocks stay cached until the next open, so a changed medium needs
// a fresh one.
constexpr uint64_t kFatBlock = 64 * 1024;  // FAT bytes read at a time

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The cast comes before the shift because le16's result would be promoted to signed int, where a
// high half of 0x8000 or more would not fit.
uint32_t le32(const uint8_t* p) { return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16); }

// 8 & 7 is 0, but 12 & 11 is 8. Zero would pass that test too, so it is ruled out first; setup
// divides by both values checked here.
bool power_of_two(uint32_t v) { return v && (v & (v - 1)) == 0; }

// Chain values from this one on mark the end of a chain; the one before
// marks a bad cluster.
uint32_t end_mark(FatType t) { return t == kFat12 ? 0xFF8 : t == kFat16 ? 0xFFF8 : 0x0FFFFFF8; }

}  // namespace

int FatMemMedium::read(uint64_t offset, void* buf, size_t n) {
  if (offset > n_ || n > n_ - offset) return EIO;  // callers check the size first
  std::memcpy(buf, data_ + offset, n);
  return 0;
}

std::string fat_display_name(const char raw[11]) {
  // The name field has no terminating zero, so lengths are passed explicitly: "README  TXT" gives
  // "README" and "TXT".
  auto trimmed = [](const char* p, size_t n) {
    while (n > 0 && p[n - 1] == ' ') --n;
    return std::string(p, n);
  };
  std::string base = trimmed(raw, 8);
  std::string ext = trimmed(raw + 8, 3);
  if (base == "." || base == "..") return base;
  return ext.empty() ? base : base + "." + ext;
}

int FatVolume::read_bytes(uint64_t offset, void* buf, size_t n) {
  const uint64_t size = medium_->size();
  // Comparing n with the bytes left avoids computing offset + n, which could wrap. With size 1000
  // and offset 900, an n of 200 exceeds the 100 left.
  if (offset > size || n > size - offset) return kFatPastEnd;
  return medium_->read(offset, buf, n) == 0 ? kFatOk : kFatIoError;
}

int FatVolume::open(FatMedium* medium) {
  medium_ = medium;
  // Blocks cached from an earlier medium would otherwise answer for this one.
  fat_blocks_.clear();
  uint8_t b[64];
  if (medium->size() < 512) return kFatNotFat;
  if (int rc = read_bytes(0, b, sizeof b)) return rc;
  FatBpb p;
  p.bps = le16(b + 11);
  p.spc = b[13];
  p.reserved = le16(b + 14);
  p.fats = b[16];
  p.root_entries = le16(b + 17);
  p.total = le16(b + 19) ? le16(b + 19) : le32(b + 32);
  p.media = b[21];
  p.fat32 = le16(b + 22) == 0;
  p.fat_sectors = p.fat32 ? le32(b + 36) : le16(b + 22);
  p.root_cluster = p.fat32 ? le32(b + 44) & 0x0FFFFFFF : 0;
  int rc = setup(p);
  // Only a rejected BPB leads on to the media byte.
  if (rc != kFatNotFat) return rc;
  // Diskettes formatted before the BPB existed: their geometry follows
  // from the media byte that begins the FAT, as DOS takes it.
  struct Legacy {
    uint8_t media;
    uint32_t spc, root_entries, total, fat_sectors;
  };
  static constexpr Legacy kLegacy[] = {
      {0xFE, 1, 64, 320, 1},   // 160 KB, one side, 8 sectors a track
      {0xFC, 1, 64, 360, 2},   // 180 KB, one side, 9 sectors a track
      {0xFF, 2, 112, 640, 1},  // 320 KB, two sides, 8 sectors a track
      {0xFD, 2, 112, 720, 2},  // 360 KB, two sides, 9 sectors a track
  };
  uint8_t fat[3];
  // These diskettes have one reserved sector, so the FAT begins at byte 512.
  if (read_bytes(512, fat, sizeof fat) != kFatOk || fat[1] != 0xFF || fat[2] != 0xFF) return kFatNotFat;
  for (const Legacy& l : kLegacy) {
    // The size must match exactly as well: 0xFE needs 320 * 512 = 163840 bytes.
    if (fat[0] != l.media || medium->size() != l.total * 512ull) continue;
    FatBpb q{512, l.spc, 1, 2, l.root_entries, l.total, l.fat_sectors, 0, l.media, false};
    // The table's figures pass the same checks. For 0xFD the root takes 7 sectors, data starts at
    // sector 1 + 2 * 2 + 7 = 12, and (720 - 12) / 2 = 354 clusters make it FAT12.
    return setup(q);
  }
  return kFatNotFat;
}

int FatVolume::setup(const FatBpb& p) {
  bps_ = p.bps;
  spc_ = p.spc;
  root_entries_ = p.root_entries;
  // These limits also keep cluster_bytes within 32 bits: at most 4096 * 128 = 524288.
  if (bps_ < 512 || bps_ > 4096 || !power_of_two(bps_) || !power_of_two(spc_) || spc_ > 128) return kFatNotFat;
  if (p.reserved == 0 || p.fats == 0 || p.fat_sectors == 0 || p.total == 0) return kFatNotFat;
  if (p.media != 0xF0 && p.media < 0xF8) return kFatNotFat;
  if (p.fat32 == (root_entries_ != 0)) return kFatNotFat;  // FAT32 keeps its root in clusters

  // Rounded up to whole sectors: 100 entries are 3200 bytes, which take 7 sectors of 512.
  const uint64_t root_sectors = (root_entries_ * uint64_t{kFatEntrySize} + bps_ - 1) / bps_;
  const uint64_t data_sector = p.reserved + uint64_t{p.fats} * p.fat_sectors + root_sectors;
  // Also keeps the subtraction below from wrapping.
  if (data_sector >= p.total) return kFatNotFat;
  uint64_t clusters = (p.total - data_sector) / spc_;
  if (clusters == 0) return kFatNotFat;
  fat_offset_ = uint64_t{p.reserved} * bps_;
  fat_bytes_ = uint64_t{p.fat_sectors} * bps_;
  root_offset_ = fat_offset_ + uint64_t{p.fats} * fat_bytes_;
  data_offset_ = data_sector * bps_;
  if (p.fat32) {
    type_ = kFat32;
    clusters = std::min<uint64_t>(clusters, 0x0FFFFFF5 - 2);
  } else {
    type_ = clusters < 4085 ? kFat12 : kFat16;
    // Numbering starts at 2, so a FAT12 count of 0xFF3 ends at cluster 0xFF4. Bad-cluster and end
    // marks therefore never pass valid_cluster.
    clusters = std::min<uint64_t>(clusters, type_ == kFat12 ? 0xFF5 - 2 : 0xFFF5 - 2);
  }
  // Clusters the FAT has no room for cannot be reached.
  const uint64_t entries = type_ == kFat12 ? fat_bytes_ * 2 / 3 : fat_bytes_ / (type_ == kFat16 ? 2 : 4);
  // The first two entries belong to no cluster. A 512-byte FAT12 table has 341 entries, enough for
  // 339 clusters.
  if (entries <= 2) return kFatNotFat;
  clusters_ = static_cast<uint32_t>(std::min<uint64_t>(clusters, entries - 2));
  root_cluster_ = p.root_cluster;
  if (p.fat32 && !valid_cluster(root_cluster_)) return kFatNotFat;
  return kFatOk;
}

uint64_t FatVolume::cluster_offset(uint32_t cluster) const {
  // Needs a cluster of at least 2, or the subtraction wraps.
  return data_offset_ + uint64_t{cluster - 2} * cluster_bytes();
}

int FatVolume::fat_entry(uint32_t cluster, uint32_t* next) {
  // FAT12 packs two entries into three bytes. Clusters 4 and 5 start at bytes 6 and 7; the even
  // one takes the low 12 bits of its pair, the odd one the high 12.
  const uint64_t at = type_ == kFat12 ? cluster + cluster / 2 : uint64_t{cluster} * (type_ == kFat16 ? 2 : 4);
  const unsigned width = type_ == kFat32 ? 4 : 2;
  uint8_t v[4] = {};
  for (unsigned i = 0; i < width; ++i) {
    const uint64_t pos = at + i;
    if (pos >= fat_bytes_) return kFatDamaged;
    const uint64_t block = pos / kFatBlock;
    auto it = fat_blocks_.find(block);
    if (it == fat_blocks_.end()) {
      const uint64_t n = std::min(kFatBlock, fat_bytes_ - block * kFatBlock);
      std::vector<uint8_t> bytes;
      try {
        bytes.resize(n);
      } catch (const std::bad_alloc&) {
        return kFatNoMemory;
      }
      // The block enters the cache only after a successful read, so a failed one is tried again on
      // the next call.
      if (int rc = read_bytes(fat_offset_ + block * kFatBlock, bytes.data(), bytes.size())) return rc;
      it = fat_blocks_.emplace(block, std::move(bytes)).first;
    }
    v[i] = it->second[pos - block * kFatBlock];
  }
  if (type_ == kFat12) {
    const uint32_t pair = le16(v);
    *next = cluster & 1 ? pair >> 4 : pair & 0xFFF;
  } else if (type_ == kFat16) {
    *next = le16(v);
  } else {
    *next = le32(v) & 0x0FFFFFFF;
  }
  return kFatOk;
}

int FatVolume::chain(uint32_t first, std::vector<uint32_t>* out, int* fault) {
  out->clear();
  int why = kFatChainSound;
  if (!fault) fault = &why;
  *fault = kFatChainSound;
  if (!valid_cluster(first)) {
    *fault = kFatChainOutOfRange;  // cluster 0 here: a file without clusters
    return kFatDamaged;
  }
  // Clusters passed, grown as far as the chain reaches: only clusters whose
  // FAT entry could be read get a place, so a BPB promising millions of
  // clusters on a small medium costs nothing.
  std::vector<bool> seen;
  for (uint32_t c = first;;) {
    if (!valid_cluster(c)) {
      // Where the entry before led: nowhere, a bad cluster, off the area.
      *fault = c == 0 ? kFatChainFree : c == end_mark(type_) - 1 ? kFatChainBad : kFatChainOutOfRange;
      return kFatDamaged;
    }
    uint32_t next = 0;
    if (int rc = fat_entry(c, &next)) {
      // The FAT cut off by the medium's end, or an entry beyond the FAT.
      if (rc == kFatPastEnd) *fault = kFatChainPastEnd;
      if (rc == kFatDamaged) *fault = kFatChainOutOfRange;
      return rc;
    }
    try {
      if (c - 2 >= seen.size()) seen.resize(c - 1);
      out->push_back(c);
    } catch (const std::bad_alloc&) {
      return kFatNoMemory;
    }
    if (seen[c - 2]) {
      *fault = kFatChainLoop;
      return kFatDamaged;
    }
    seen[c - 2] = true;
    if (next >= end_mark(type_)) return kFatOk;
    c = next;
  }
}

int FatVolume::on_medium(const std::vector<uint32_t>& clusters, int* fault) const {
  for (uint32_t c : clusters)
    if (cluster_offset(c) + cluster_bytes() > medium_->size()) {
      if (fault) *fault = kFatChainPastEnd;
      return kFatPastEnd;
    }
  return kFatOk;
}

int FatVolume::file_chain(uint32_t first, uint32_t size, std::vector<uint32_t>* out, int* fault) {
  out->clear();
  if (fault) *fault = kFatChainSound;
  if (size == 0) return kFatOk;
  if (int rc = chain(first, out, fault)) return rc;
  const uint64_t need = (uint64_t{size} + cluster_bytes() - 1) / cluster_bytes();
  if (out->size() < need) {
    if (fault) *fault = kFatChainShort;
    return kFatDamaged;
  }
  out->resize(need);
  // The last cluster's bytes must be on the medium (a cut image).
  return on_medium(*out, fault);
}

int FatVolume::check_entry(const FatDirEntry& e, int* fault) {
  *fault = kFatChainSound;
  std::vector<uint32_t> clusters;
  int rc = kFatOk;
  if (e.attrib & kFatVolumeAttr) return kFatOk;
  if (e.attrib & kFatDirAttr) {
    // ".." of a directory below the root names the root by cluster 0.
    if (e.cluster == 0 && fat_display_name(e.raw) == "..") return kFatOk;
    rc = chain(e.cluster, &clusters, fault);
    if (rc == kFatOk) rc = on_medium(clusters, fault);
  } else {
    rc = file_chain(e.cluster, e.size, &clusters, fault);
  }
  return *fault != kFatChainSound ? kFatOk : rc;
}

// The file's size is unknown here, so the caller must keep offset + n within it; otherwise bytes
// after the file's end in its last cluster are returned too.
int FatVolume::read_file(const std::vector<uint32_t>& chain, uint64_t offset, void* buf, size_t n) {
  auto* p = static_cast<uint8_t*>(buf);
  const uint32_t cb = cluster_bytes();
  while (n > 0) {
    const uint64_t index = offset / cb;
    if (index >= chain.size()) return kFatDamaged;
    const uint32_t within = static_cast<uint32_t>(offset % cb);
    // With 2048-byte clusters, 2000 bytes at offset 3000 take 1096 from chain[1], starting at 952,
    // then 904 from chain[2].
    const size_t take = std::min<size_t>(n, cb - within);
    if (int rc = read_bytes(cluster_offset(chain[index]) + within, p, take)) return rc;
    p += take;
    offset += take;
    n -= take;
  }
  return kFatOk;
}

int FatVolume::read_dir(uint32_t cluster, std::vector<FatDirEntry>* out) {
  out->clear();
  // Where the directory's bytes lie: the fixed root area, or clusters.
  std::vector<std::pair<uint64_t, uint64_t>> runs;
  if (cluster == 0 && type_ != kFat32) {
    runs.emplace_back(root_offset_, uint64_t{root_entries_} * kFatEntrySize);
  } else {
    std::vector<uint32_t> clusters;
    if (int rc = chain(cluster == 0 ? root_cluster_ : cluster, &clusters)) return rc;
    for (uint32_t c : clusters) runs.emplace_back(cluster_offset(c), cluster_bytes());
  }
  std::vector<uint8_t> bytes;
  for (const auto& [at, len] : runs) {
    try {
      bytes.resize(len);
    } catch (const std::bad_alloc&) {
      return kFatNoMemory;
    }
    if (int rc = read_bytes(at, bytes.data(), bytes.size())) return rc;
    for (size_t i = 0; i + kFatEntrySize <= bytes.size(); i += kFatEntrySize) {
      const uint8_t* e = bytes.data() + i;
      // Ends the whole directory, not just this run; later clusters are not read.
      if (e[0] == 0x00) return kFatOk;
      // The top two attribute bits are ignored in the comparison. Volume labels, with 0x08 alone,
      // are still handed out.
      if (e[0] == 0xE5 || (e[11] & 0x3F) == kFatLfnAttr) continue;
      FatDirEntry d;
      std::memcpy(d.raw, e, 11);
      // Done after the deleted-entry test, so a name that really begins with 0xE5 is kept.
      if (e[0] == 0x05) d.raw[0] = static_cast<char>(0xE5);
      d.attrib = e[11];
      d.time = le16(e + 22);
      d.date = le16(e + 24);
      d.size = le32(e + 28);
      // The high half is used only on FAT32; elsewhere those bytes are ignored.
      d.cluster = le16(e + 26) | (type_ == kFat32 ? static_cast<uint32_t>(le16(e + 20)) << 16 : 0);
      d.cluster &= 0x0FFFFFFF;
      out->push_back(d);
    }
  }
  return kFatOk;
}

// Walks the entry of each data cluster, which brings the FAT blocks holding them into the cache. A
// single failed read ends the count and leaves *out untouched.
int FatVolume::free_clusters(uint32_t* out) {
  uint32_t free = 0;
  for (uint32_t c = 2; c - 2 < clusters_; ++c) {
    uint32_t v = 0;
    if (int rc = fat_entry(c, &v)) return rc;
    if (v == 0) ++free;
  }
  *out = free;
  return kFatOk;
}
