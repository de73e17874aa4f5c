// Error words of the database engine: the codes left in db_errno and the
// message text shown for each. Included by the engine and by anything that
// shows engine errors; the texts are fixed and user-visible.
#pragma once

enum DbError {
  kDbErrNone = 0,             // no error recorded
  kDbErrBadHandle = 1,        // DbHandle argument is not an open database
  kDbErrBadIndex = 2,         // IndexHandle is not an index of that database
  kDbErrInUse = 3,            // destroy/rename/create/open of an open database
  kDbErrNoCurrent = 4,        // no current record
  kDbErrNoMemory = 5,         // an allocation failed
  kDbErrNotAllowed = 6,       // operation not allowed on "Physical Index"
  kDbErrIo = 7,               // data file seek/read/write failed or damaged
  kDbErrUnknownIndex = 8,     // idx_lookup found no index of that name
  kDbErrCorrupt = 9,          // failure inside the index file or block cache
  kDbErrFileNotFound = 10,    // data file cannot be opened; delete failed
  kDbErrKeyTooLong = 11,      // key longer than the shared key buffer
  kDbErrBadIndexFile = 12,    // index file missing, refused or inconsistent
  kDbErrTooManyIndexes = 13,  // no free index id
  kDbErrNoMark = 14,          // kept in the table; a missing mark reports 9
  kDbErrRename = 15,          // renaming the files failed
  kDbErrFileName = 16,        // name cannot be turned into file names
  kDbErrDupIndexName = 17,    // idx_create with an existing index name
  kDbErrNotField = 18,        // idx_create with a name that is not a field
  kDbErrCopySelf = 19,        // db_copy onto its own files
  kDbErrBlockSize = 20,       // index block size larger than the pool's
  kDbErrIndexExists = 21,     // db_new_index_file would replace a file
  kDbErrAlreadyInit = 22,     // db_init called twice
  kDbErrDiskFull = 23,        // no room left on the disk (or over the file-size limit)
  kDbErrDevice = 24,          // the disk answered a read or write with an error
  kDbErrReadOnly = 25,        // the file or its directory may only be read
  kDbErrLocked = 26,          // another program holds the database
  kDbErrTxnUndone = 27,       // the transaction was undone: nothing of it was stored
  kDbErrNoTxn = 28,           // db_commit without a db_begin
  kDbErrCount = 29,
};

// Message texts, by code; code 0's text ends with a space.
inline constexpr const char* kDbErrorText[] = {
    "Unknown Error.. ",
    "Not a valid database handle ..",
    "Not a valid index handle ..",
    "Cannot destroy a database in use ..",
    "No current record to process..",
    "OUT OF MEMORY..",
    "Operation not allowed for this index ..",
    "I/O error ..Possible corrupted Db file",
    "Use of UNKNOWN index name or File is Empty ..",
    "Corrupted file.. Internal error",
    "File not found ..",
    "Key is too long for buffer size ..",
    "Corrupted index file ..",
    "Too many indexes for one database ..",
    "NO marked record ..",
    "Cannot rename database ..",
    "Cannot make filename ..",
    "New index name duplicates existing ..",
    "Name is not name of field ..",
    "Can't copy database to itself ..",
    "Blocksize too big for buffer pool ..",
    "Index file already exists ..",
    "Already initialized ..",
    "Disk full ..Nothing was stored",
    "Disk read/write error ..",
    "File or directory is read-only ..",
    "Database in use by another program ..",
    "Changes undone ..Nothing was stored",
    "No transaction in progress ..",
};
static_assert(sizeof(kDbErrorText) / sizeof(kDbErrorText[0]) == kDbErrCount,
              "one message per error code");

inline constexpr const char* kDbErrorUnknownText = "Unknown internal error ..";

// The text for any value of db_errno (out of range: the unknown text).
inline const char* db_error_text(int code) {
  return code >= 0 && code < kDbErrCount ? kDbErrorText[code] : kDbErrorUnknownText;
}

// The same causes in the shell commands' Linux words (lower case, no
// trailing dots), for messages such as "korvil-batch: a.img: no space
// left on the device; nothing of a.img was stored".
inline const char* db_error_words(int code) {
  switch (code) {
    case kDbErrInUse:
    case kDbErrLocked: return "catalogue in use by another program";
    case kDbErrNoMemory: return "out of memory";
    case kDbErrIo: return "the data file could not be read or is damaged (korvil-check tells which)";
    case kDbErrCorrupt: return "the index file is damaged (korvil-check tells which)";
    case kDbErrFileNotFound: return "no such file";
    case kDbErrBadIndexFile: return "the index file is missing or damaged";
    case kDbErrRename: return "the files could not be renamed";
    case kDbErrFileName: return "the path is too long for a catalogue";
    case kDbErrDiskFull: return "no space left on the device";
    case kDbErrDevice: return "input/output error";
    case kDbErrReadOnly: return "read-only file or directory";
    case kDbErrTxnUndone: return "the change was undone";
    default: return db_error_text(code);
  }
}
