// DOS drives mapped to a FAT image file or block device: the drive-level
// services (find first/next entries, current directory, free space, file
// information, reading files) on top of platform/fat_volume.h. Internal to
// platform/: dos_dir.cpp, dos_path.cpp, dos_file.cpp and file_ops.cpp hand
// such drives over to these functions. The volume is read afresh for every
// operation, so a changed image or a new diskette in the drive is seen at
// once. The drive is read-only: every change is a "Write protect" critical
// error. Damage reaches the critical-error handler as DOS reports damaged
// media (unknown media type, data error, sector not found, read fault), and
// its Retry reads the medium again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DosFind;
struct DosDiskFree;
struct DosFileInfo;

// 1 when drive (0 = A:) is mapped to a regular file or a block device
// rather than a directory.
bool fat_drive_is_image(int drive);
// The same for the drive a DOS path names (or the current drive).
bool fat_path_on_image(const std::string& path);

// Opens and checks the volume: 0, kDosNotReady (image missing or device
// unreadable), kDosUnknownMedia (no FAT file system), ...
int fat_drive_ready(int drive);

// The entries of directory dir_comps (DOS names below the root) on drive
// matching name_pat with attr_mask, in directory order, as find first /
// find next hand them out. 0 (found may be empty), kDosPathNotFound, or a
// media error code.
int fat_find(int drive, const std::vector<std::string>& dir_comps, const std::string& name_pat, int attr_mask,
             std::vector<DosFind>* found);
// Checks that comps name a directory on drive and gives the names they
// have there: 0, kDosPathNotFound, or a media error code.
int fat_dir_names(int drive, const std::vector<std::string>& comps, std::vector<std::string>* names);
int fat_disk_free(int drive, DosDiskFree* out);
int fat_file_info(const std::string& path, DosFileInfo* info);

// Changes: each makes the checks DOS makes before it writes (the file
// exists, is no directory, the name is free ...) and then answers with a
// "Write protect" critical error: kDosWriteProtect, or the check's error.
int fat_remove(const std::string& path);
int fat_rename(const std::string& from, const std::string& to);
int fat_mkdir(const std::string& path);
int fat_rmdir(const std::string& path);
int fat_set_file_time(const std::string& path);
// A file about to be created or replaced on the drive (a copy onto it, a
// file opened for writing): kDosPathNotFound, kDosFileExists (replace 0
// and the name is taken), kDosAccessDenied (a directory), kDosWriteProtect.
int fat_create(const std::string& path, int replace);

// Files opened for reading. Handles are numbers from kFatHandleBase up,
// apart from host descriptors.
constexpr int kFatHandleBase = 0x40000000;
bool fat_is_handle(int handle);
// Opens a file (not a directory) for reading: 0, kDosFileNotFound,
// kDosPathNotFound, kDosAccessDenied (a directory), media errors.
int fat_open(const std::string& path, int* handle);
// Up to n bytes at offset; *got is short only at the end of the file.
int fat_read(int handle, int64_t offset, void* buf, size_t n, size_t* got);
int fat_size(int handle, int64_t* out);
// The file's packed date and time, and the host identity of the image it
// lies on (so a copy never overwrites the image it reads from).
void fat_stamp(int handle, uint16_t* date, uint16_t* time, uint64_t* image_dev, uint64_t* image_ino);
int fat_close(int handle);
