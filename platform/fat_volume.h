// A FAT12, FAT16 or FAT32 file system read from a medium (an image file or a
// block device): boot sector and BPB, the FAT and its cluster chains, and
// the 32-byte directory entries. Internal to platform/ (the drive layer in
// fat_drive.cpp and the fuzz target); read-only. Every number taken from the
// medium is checked before it is used, so a damaged volume gives a status,
// never a crash or an endless walk.
//
// Boot sector (integers little-endian):
//   OFFSET SIZE FIELD              NOTES
//   11     2    bytes per sector   512, 1024, 2048 or 4096
//   13     1    sectors/cluster    a power of two, 1 .. 128
//   14     2    reserved sectors   at least 1 (the boot sector)
//   16     1    number of FATs     at least 1
//   17     2    root entries       0 on FAT32
//   19     2    total sectors      0: the 32-bit count at 32 holds it
//   21     1    media descriptor   0xF0, or 0xF8 .. 0xFF
//   22     2    sectors per FAT    0 on FAT32: the 32-bit count at 36
//   32     4    total sectors (32-bit)
//   36     4    sectors per FAT (FAT32)
//   44     4    root directory's first cluster (FAT32)
// Diskettes of 160, 180, 320 and 360 KB formatted before the BPB existed
// carry only a media descriptor in the FAT's first byte (0xFE, 0xFC, 0xFF,
// 0xFD); their geometry is taken from it when the BPB is unusable.
// The FAT type follows from the BPB's shape and its cluster count: a 16-bit
// FAT size of 0 means FAT32; otherwise fewer than 4085 clusters is FAT12,
// more is FAT16.
//
// Directory entry (32 bytes):
//   0  11 name, blank padded (8 + 3); first byte 0x00 ends the directory,
//         0xE5 marks a deleted entry, 0x05 stands for a leading 0xE5
//   11 1  attribute; 0x0F (read-only, hidden, system, volume) marks a long
//         file name piece
//   20 2  first cluster, high half (FAT32)
//   22 2  time, 24 2 date (packed DOS forms)
//   26 2  first cluster, low half
//   28 4  size in bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/fat_check.h"

// What went wrong, from the reader's side.
enum FatStatus {
  kFatOk = 0,
  kFatNotFat = 1,    // the boot sector holds no usable BPB
  kFatDamaged = 2,   // a cluster chain out of range, looping, free or too short
  kFatPastEnd = 3,   // a sector the BPB promises lies past the end of the medium
  kFatIoError = 4,   // the host read failed (FatMedium::host_errno says why)
  kFatNoMemory = 5,  // a table could not be allocated
};

// Where the bytes come from. read fills exactly n bytes at offset or fails.
class FatMedium {
 public:
  virtual ~FatMedium() = default;
  virtual uint64_t size() const = 0;
  // 0, or an errno value.
  virtual int read(uint64_t offset, void* buf, size_t n) = 0;
};

// A medium held in memory (fixtures and fuzzing).
class FatMemMedium : public FatMedium {
 public:
  FatMemMedium(const uint8_t* data, size_t n) : data_(data), n_(n) {}
  uint64_t size() const override { return n_; }
  int read(uint64_t offset, void* buf, size_t n) override;

 private:
  const uint8_t* data_;
  size_t n_;
};

enum FatType { kFat12 = 12, kFat16 = 16, kFat32 = 32 };

// The boot sector's figures (or a legacy diskette's).
struct FatBpb {
  uint32_t bps, spc, reserved, fats, root_entries, total, fat_sectors;
  uint32_t root_cluster;  // FAT32
  uint8_t media;
  bool fat32;
};

constexpr size_t kFatEntrySize = 32;
constexpr uint8_t kFatLfnAttr = 0x0F;
constexpr uint8_t kFatVolumeAttr = 0x08;
constexpr uint8_t kFatDirAttr = 0x10;

// One directory entry as stored (long-name pieces and deleted entries are
// never handed out).
struct FatDirEntry {
  char raw[11];      // name field, blank padded, 0x05 turned back into 0xE5
  uint8_t attrib;    // attribute byte as stored, every bit
  uint16_t time;     // packed DOS time as stored
  uint16_t date;     // packed DOS date as stored
  uint32_t size;     // bytes
  uint32_t cluster;  // first cluster (0: none; for "..", the root)
};

// "NAME.EXT" as DOS's find services show a name field: blanks at the end of
// each part dropped, the dot only when there is an extension (a volume label
// of more than eight characters therefore shows with a dot after the
// eighth); "." and ".." as they are.
std::string fat_display_name(const char raw[11]);

class FatVolume {
 public:
  // Reads and checks the boot sector. The medium must outlive the volume.
  int open(FatMedium* medium);

  FatType type() const { return type_; }
  uint32_t bytes_per_sector() const { return bps_; }
  uint32_t sectors_per_cluster() const { return spc_; }
  uint32_t cluster_bytes() const { return bps_ * spc_; }
  uint32_t cluster_count() const { return clusters_; }  // data clusters, numbered 2 .. count + 1

  // The entries of a directory: first cluster 0 is the root. Stops at the
  // end marker; long-name pieces and deleted entries are left out.
  int read_dir(uint32_t cluster, std::vector<FatDirEntry>* out);
  // The clusters of the chain starting at first, in order, up to its end
  // mark. A chain leaving the data area, running into a free or bad
  // cluster, or coming back to a cluster it passed is kFatDamaged; a FAT
  // cut off by the end of the medium is kFatPastEnd. fault, when given,
  // receives the FatChainFault of a damaged chain (kFatChainSound else).
  int chain(uint32_t first, std::vector<uint32_t>* out, int* fault = nullptr);
  // The chain of a file of size bytes starting at first: exactly the
  // clusters its bytes need (kFatDamaged when the chain is shorter, or a
  // non-empty file has no first cluster), each checked to lie on the medium.
  int file_chain(uint32_t first, uint32_t size, std::vector<uint32_t>* out, int* fault = nullptr);
  // The FatChainFault of a directory entry's chain into *fault: a file's as
  // file_chain takes it, a directory's whole chain on the medium, none for
  // a label or the root ("..", cluster 0). kFatOk, or a reader failure
  // (kFatIoError, kFatNoMemory) that stopped the check.
  int check_entry(const FatDirEntry& e, int* fault);
  // n bytes at offset of a file whose clusters are chain.
  int read_file(const std::vector<uint32_t>& chain, uint64_t offset, void* buf, size_t n);
  // Free clusters, counted in the FAT.
  int free_clusters(uint32_t* out);

 private:
  int setup(const FatBpb& bpb);
  // kFatPastEnd (and the fault) when a cluster's bytes pass the medium's end.
  int on_medium(const std::vector<uint32_t>& clusters, int* fault) const;
  int fat_entry(uint32_t cluster, uint32_t* next);
  int read_bytes(uint64_t offset, void* buf, size_t n);
  uint64_t cluster_offset(uint32_t cluster) const;
  bool valid_cluster(uint32_t c) const { return c >= 2 && c - 2 < clusters_; }

  FatMedium* medium_ = nullptr;
  FatType type_ = kFat12;
  uint32_t bps_ = 0;             // bytes per sector
  uint32_t spc_ = 0;             // sectors per cluster
  uint64_t fat_offset_ = 0;      // byte offset of the first FAT
  uint64_t fat_bytes_ = 0;       // bytes of one FAT
  uint64_t root_offset_ = 0;     // FAT12/16: byte offset of the root directory
  uint32_t root_entries_ = 0;    // FAT12/16: its number of entries
  uint32_t root_cluster_ = 0;    // FAT32: the root directory's first cluster
  uint64_t data_offset_ = 0;     // byte offset of cluster 2
  uint32_t clusters_ = 0;        // data clusters
  // The FAT, read in blocks as they are needed.
  std::map<uint64_t, std::vector<uint8_t>> fat_blocks_;
};
