// Advisory locks that keep two programs from changing one file at once.
// Every file the POSIX file layer opens is locked as it opens: shared when it
// is opened for reading, exclusive when it is opened for writing, so a second
// writer, or a writer while another program has the file open, is refused
// (kDosSharingViolation) before anything is read or written. The locks are
// open-file-description locks over the file's data: they go with the
// descriptor that took them (its closing, or the process ending), never
// with another descriptor of the same file that the process closes.
// Past the data lie eight lock slots for callers that keep their writers
// apart themselves (the database engine, through FileOps::lock).
#pragma once

#include <string>

// Commands that only read a catalogue open it through the engine like the
// program does (read and write); with this set they lock shared all the
// same, so several readers may work side by side.
void file_lock_writers_shared(bool on);
bool file_lock_writers_are_shared();

// Locks host descriptor fd for a file opened with the given FileOpenMode:
// 0, or kDosSharingViolation when another open file description holds a
// conflicting lock (the descriptor stays open; the caller closes it).
int file_lock_descriptor(int fd, int mode);

// Sets descriptor fd's lock on lock slot slot (FileLockKind) without
// waiting: 0, or kDosSharingViolation when another open file description
// holds a conflicting lock there.
int file_lock_slot(int fd, int slot, int kind);

// True when the DOS file name exists and another program holds a lock on it
// that an open for writing would meet; for the "in use" message.
bool file_lock_in_use(const std::string& name);
