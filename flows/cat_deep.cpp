// Deep cataloguing in the program's flows.
#include "flows/cat_deep.h"

#include <cctype>
#include <filesystem>
#include <string>

#include "flows/cat_error.h"
#include "flows/cat_fields.h"
#include "catalog/cat_schema.h"
#include "catalog/deep_scan.h"
#include "catalog/deep_sha256.h"
#include "catalog/fb_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "screen/kbd.h"
#include "screen/text.h"

namespace {

namespace fs = std::filesystem;

// At most this many notes are shown one by one; the rest are counted.
constexpr size_t kNotesShown = 5;

void tell(const std::string& text) {
  // " ... Press any key" follows the text on the 79 places of the line.
  constexpr size_t kRoom = 79 - 18;
  // The text is cut to 61 characters so that the 18 of the prompt end on place 79: an 80-character
  // note loses its last 19, not the request for a key.
  const std::string line = text.substr(0, kRoom);
  snd_error();
  msg_line((line + " ... Press any key").c_str());
  kbd_getkey();
}

// The image behind the filter's drive: true when it is an image file.
bool image_of_filter(DeepImage* image) {
  const unsigned char c = static_cast<unsigned char>(fb_path[0]);
  // A filter starting "b:" gives drive 1; one without a drive letter is taken on the current
  // drive. The colon test keeps a plain name such as "BACKUP" from counting as drive B.
  const int drive = std::isalpha(c) && fb_path[1] == ':' ? std::toupper(c) - 'A' : dos_get_drive();
  const std::string root = dos_drive_root(drive);
  std::error_code ec;
  if (root.empty() || !fs::is_regular_file(root, ec)) return false;
  image->path = fs::absolute(root, ec).lexically_normal().string();
  std::string why;
  return sha256_host_file(root, &image->sha256, &image->size, &why);
}

}  // namespace

bool cat_deep_ask() {
  snd_click();
  msg_line("Include SUB-DIRECTORIES and ARCHIVES? <Y/N>");
  return kbd_ask_yes_no();
}

bool cat_deep_open(DeepDb* d, bool create) {
  if (deep_open(deep_base_name(), create ? kDeepCreate : kDeepWrite, d) >= 0) return true;
  cat_error_box();
  return false;
}

void cat_deep_close(DeepDb* d) {
  if (deep_close(d) != 0) cat_error_box();
}

bool cat_deep_remove(DeepDb* d) {
  // With no companion open there is nothing to remove, which counts as success, so the caller can
  // go on.
  if (!d->db) return true;
  if (deep_delete_disk(d, cat_fields.diskno, cat_fields.disktray) >= 0) return true;
  cat_error_box();
  return false;
}

bool cat_deep_read(CatDeepRead* out) {
  msg_line("Reading SUB-DIRECTORIES and ARCHIVES ... Please wait");
  const int rc = deep_scan(fb_path, DeepLimits{}, &out->scan);
  if (rc != 0) {
    tell(std::string("Sub-directories not read: ") + dos_error_text(rc));
    return false;
  }
  // No image, or one that could not be hashed, is no failure: the flag is false and cat_deep_store
  // then passes a null image beside the entries.
  out->have_image = image_of_filter(&out->image);
  const std::vector<std::string>& notes = out->scan.notes;
  for (size_t i = 0; i < notes.size() && i < kNotesShown; ++i) tell(notes[i]);
  // With 8 notes, five have each waited for a key and a sixth message counts the other 3.
  if (notes.size() > kNotesShown) tell(std::to_string(notes.size() - kNotesShown) + " more notes on this diskette");
  return true;
}

bool cat_deep_store(DeepDb* d, const CatDeepRead& read) {
  // The old records go first, so a second reading of the same disk and tray replaces them; false
  // from either step lets the caller undo both.
  if (!cat_deep_remove(d)) return false;
  if (deep_store(d, cat_fields.diskno, cat_fields.disktray, read.scan.entries,
                 read.have_image ? &read.image : nullptr) == 0)
    return true;
  cat_error_box();
  return false;
}
