// Writes the FAT reader's starting corpus into the directory given: small
// FAT12, FAT16 and FAT32 images built here byte by byte, each with a volume
// label, a file of two clusters, a long-name entry, a deleted entry and a
// sub-directory holding one file.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Stores the low byte first, as FAT fields are laid out whatever the host's byte order; put32
// builds on this with the low half first.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

struct Shape {
  const char* name;
  int type;            // 12, 16 or 32
  uint32_t total;      // sectors the BPB promises
  uint32_t fat_sectors;
  uint32_t root_entries;
  // May be less than total, but must reach past cluster 6, the last one build writes. For fat16
  // that cluster is sector 40, so at least 41 sectors are needed.
  uint32_t kept;       // sectors actually in the file
};

// name11 must hold at least 11 characters, blank-padded and without a dot, because exactly 11 are
// copied. The fixed stamp is 12:30 on 3 January 1991, which keeps the images identical from run to
// run.
void entry(std::vector<uint8_t>& b, size_t at, const char* name11, uint8_t attr, uint32_t cluster, uint32_t size) {
  std::memcpy(&b[at], name11, 11);
  b[at + 11] = attr;
  put16(b, at + 20, cluster >> 16);
  put16(b, at + 22, (12 << 11) | (30 << 5));
  put16(b, at + 24, (11 << 9) | (1 << 5) | 3);
  put16(b, at + 26, cluster & 0xFFFF);
  put32(b, at + 28, size);
}

std::vector<uint8_t> build(const Shape& s) {
  const uint32_t bps = 512, reserved = 1, fats = 2;
  std::vector<uint8_t> b(s.kept * bps, 0);
  b[0] = 0xEB;
  b[1] = 0x3C;
  b[2] = 0x90;
  std::memcpy(&b[3], "KORVIL  ", 8);
  put16(b, 11, bps);
  b[13] = 1;
  put16(b, 14, reserved);
  b[16] = fats;
  put16(b, 17, s.root_entries);
  // The 16-bit count at 19 stays zero when the total needs the 32-bit field at 32.
  if (s.total < 65536) put16(b, 19, s.total); else put32(b, 32, s.total);
  b[21] = 0xF8;
  if (s.type == 32) {
    put32(b, 36, s.fat_sectors);
    put32(b, 44, 2);
  } else {
    put16(b, 22, s.fat_sectors);
  }
  b[510] = 0x55;
  b[511] = 0xAA;
  // Chains: root (FAT32) 2; FILE 3-4; SUB 5; INNER 6.
  auto set = [&](uint32_t c, uint32_t v) {
    for (uint32_t f = 0; f < fats; ++f) {
      const size_t fat = (reserved + f * s.fat_sectors) * bps;
      if (s.type == 12) {
        // Two FAT12 entries share three bytes, so the neighbour's four bits must be kept. For c =
        // 3, v = 4 the pair starts at byte 4 of the table; its low nibble belongs to cluster 2 and
        // the upper twelve bits become 0x004.
        const size_t at = fat + c + c / 2;
        uint32_t pair = b[at] | (b[at + 1] << 8);
        pair = c & 1 ? (pair & 0x000F) | (v << 4) : (pair & 0xF000) | (v & 0xFFF);
        put16(b, at, pair);
      } else if (s.type == 16) {
        put16(b, fat + c * 2, v);
      } else {
        put32(b, fat + c * 4, v);
      }
    }
  };
  const uint32_t eoc = s.type == 12 ? 0xFFF : s.type == 16 ? 0xFFFF : 0x0FFFFFFF;
  set(0, 0xFFFFFF8 & eoc);
  set(1, eoc);
  // Only FAT32 keeps its root directory in a cluster chain; in the other types cluster 2 stays
  // free.
  if (s.type == 32) set(2, eoc);
  set(3, 4);
  set(4, eoc);
  set(5, eoc);
  set(6, eoc);
  // Rounds up to whole sectors: 16 entries fill one, and FAT32's 0 entries give none. The fat12
  // data area thus starts at sector 1 + 2 + 1 = 4.
  const size_t root_sectors = (s.root_entries * 32 + bps - 1) / bps;
  const size_t data = (reserved + fats * s.fat_sectors + root_sectors) * bps;
  const size_t root = s.type == 32 ? data : (reserved + fats * s.fat_sectors) * bps;
  auto cluster_at = [&](uint32_t c) { return data + (c - 2) * bps; };
  entry(b, root, "KORVIL DISK", 0x08, 0, 0);
  entry(b, root + 32, "FILE    TXT", 0x21, 3, 700);
  b[root + 64] = 0x41;  // a long-name piece
  b[root + 64 + 11] = 0x0F;
  entry(b, root + 96, "LONGFI~1TXT", 0x22, 0, 0);
  // The 0xE5 first byte marks the entry deleted. It still names cluster 3, which now belongs to
  // FILE.
  entry(b, root + 128, "\xE5" "OLD    TMP", 0x20, 3, 10);
  entry(b, root + 160, "SUB        ", 0x10, 5, 0);
  entry(b, cluster_at(5), ".          ", 0x10, 5, 0);
  // Cluster 0 in ".." means that the parent is the root, on FAT32 too.
  entry(b, cluster_at(5) + 32, "..         ", 0x10, 0, 0);
  entry(b, cluster_at(5) + 64, "INNER   TXT", 0x24, 6, 12);
  // One fill covers both clusters of the file because 3 and 4 lie side by side: 512 bytes in the
  // first, 188 in the second.
  std::memset(&b[cluster_at(3)], 'x', 700);
  std::memcpy(&b[cluster_at(6)], "inner bytes\n", 12);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fat_fuzz_seeds DIR\n");
    return 2;
  }
  const Shape shapes[] = {
      {"fat12", 12, 64, 1, 16, 64},
      {"fat16", 16, 4200, 17, 16, 60},  // the BPB promises more than the file holds
      {"fat32", 32, 80, 1, 0, 80},
  };
  for (const Shape& s : shapes) {
    const std::vector<uint8_t> b = build(s);
    const std::string path = std::string(argv[1]) + "/" + s.name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(b.data(), 1, b.size(), f) != b.size()) return 1;
    std::fclose(f);
  }
  return 0;
}
