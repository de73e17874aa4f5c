// The note of a rebuild in progress and the finishing of a stopped one.
#include "catalog/rebuild_note.h"

#include "catalog/cat_state.h"
#include "db/db.h"
#include "platform/file_lock.h"
#include "platform/file_ops.h"

namespace {

constexpr char kNoteText[] = "korvil1 holds the whole catalogue\r\n";

std::string note_name() { return std::string(data_path) + "\\KORVIL1.RB$"; }

// The data file name of a database (an empty string when the name is too long).
std::string data_file_of(const std::string& base) {
  char data[kDbMaxFileName + 1];
  char index[kDbMaxFileName + 1];
  if (db_make_file_names(base.c_str(), data, index) != kDbOk) return {};
  return data;
}

}  // namespace

std::string rebuild_scratch_name() { return std::string(data_path) + "\\korvil1"; }

int rebuild_note_write() {
  FileOps* ops = file_ops();
  const std::string note = note_name();
  int fd = -1;
  if (ops->open(note, kFileCreate, &fd) != kDosOk) return -1;
  int rc = ops->write_at(fd, 0, kNoteText, sizeof kNoteText - 1);
  // Under --sync the note must be on the disk before the old files go.
  if (rc == kDosOk && db_sync_setting()) rc = ops->sync(fd);
  ops->close(fd);
  if (rc != kDosOk) {
    ops->remove(note);
    return -1;
  }
  return 1;
}

void rebuild_note_remove() {
  const std::string note = note_name();
  if (file_ops()->exists(note)) file_ops()->remove(note);
}

int rebuild_note_finish() {
  FileOps* ops = file_ops();
  const std::string scratch = rebuild_scratch_name();
  const std::string scratch_dat = data_file_of(scratch), cat_dat = data_file_of(db_base_name);
  if (scratch_dat.empty() || cat_dat.empty()) return -1;
  // Another program at work on either (a rebuild of its own) is left to it.
  if (file_lock_in_use(cat_dat) || file_lock_in_use(scratch_dat)) return -1;
  if (!ops->exists(note_name())) {
    // A copy cut short beside a whole catalogue is of no use.
    if (ops->exists(scratch_dat) && ops->exists(cat_dat)) db_destroy(scratch.c_str());
    return 0;
  }
  if (ops->exists(scratch_dat)) {
    if (ops->exists(cat_dat)) {
      // Stopped before the old catalogue was touched: it is whole, and the
      // copy is not needed.
      if (db_destroy(scratch.c_str()) != kDbOk) return -1;
    } else {
      // Stopped after the old catalogue's data file went: what is left of
      // it (its index file) makes way for the copy.
      db_destroy(db_base_name);
      if (db_rename(scratch.c_str(), db_base_name) != kDbOk) return -1;
    }
  }
  // Without the scratch data file the copy already has the catalogue's name
  // (a rename stopped half-way is finished by the engine at the next open).
  rebuild_note_remove();
  return 0;
}
