// Checking the cluster chains of the entries a directory search lists on a
// drive mapped to a FAT image or block device, so that a diskette whose
// files are damaged can be catalogued and its damage told by name. Any
// layer may call it; the caller owns the report array. The check runs with
// the drive services, in fat_drive.cpp.
#pragma once

// What is wrong with one entry's chain (the first fault found on it).
enum FatChainFault {
  kFatChainSound = 0,
  kFatChainPastEnd = 1,     // its clusters lie past the end of the image
  kFatChainLoop = 2,        // it comes back to a cluster it passed
  kFatChainOutOfRange = 3,  // it points outside the data area (or has no first cluster)
  kFatChainFree = 4,        // it runs into a free cluster
  kFatChainBad = 5,         // it runs into a cluster marked bad
  kFatChainShort = 6,       // it ends before the file's size is reached
};

struct FatChainReport {
  char name[13];  // "NAME.EXT" as the search lists it
  int fault;      // FatChainFault
};

// Checks every entry that dos_find_first(pattern, kDosAttrAll) lists, in
// the same order: a file's chain as far as its size needs (and its end on
// the image), a directory's whole chain; the volume label has none. The
// first max damaged entries go into out, *damaged gets their number. A
// pattern on a host directory has nothing to check (0 damaged). Returns 0,
// or the DOS error that kept the directory from being read.
int fat_check_chains(const char* pattern, FatChainReport* out, int max, int* damaged);

// "its clusters run past the end of the image", ... for a fault.
const char* fat_chain_fault_text(int fault);
