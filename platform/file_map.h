// Shared memory maps of open files, for the POSIX file layer
// (platform/file_ops.cpp). A mapped file's reads and writes are copies to
// and from the map: the bytes written are in the system's page cache as
// soon as they are copied, exactly as after a write, so a killed process
// loses nothing it wrote. Holes get real space when the map is made, and the
// file grows only by a write through its descriptor, so a full disk or the
// file-size limit is an ordinary failed write, never a signal; a copy that
// meets a page the file no longer has (cut by another program) fails as a
// read or write fault. Results are errno values (0: done).
#pragma once

#include <cstddef>
#include <cstdint>

// Maps fd, which must be open for reading and writing: 0, or an errno when
// the file cannot be mapped (then it is used through its descriptor).
int file_map_start(int fd);
bool file_map_has(int fd);
int file_map_read(int fd, int64_t off, void* buf, size_t n, size_t* got);
int file_map_write(int fd, int64_t off, const void* buf, size_t n);
int64_t file_map_size(int fd);
int file_map_truncate(int fd, int64_t n);
// Unmaps fd before it is closed; space reserved past its end is given back.
void file_map_end(int fd);
// Another descriptor of the file (device dev, inode ino) changed it: the
// map's idea of the file's length is read again.
void file_map_changed_elsewhere(uint64_t dev, uint64_t ino);
// Pages of the maps that stay resident at most (shared with the page
// cache; dropped from the process, never from the file, past this).
void file_map_set_budget(size_t bytes);
