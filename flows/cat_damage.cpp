// The damage report after a detail reading.
#include "flows/cat_damage.h"

#include <string>

#include "catalog/fb_dir.h"
#include "platform/fat_check.h"
#include "screen/kbd.h"
#include "screen/text.h"

namespace {

constexpr int kNamesKept = 64;
constexpr size_t kMessageWidth = 78;  // the message line's text, from column 1
constexpr const char* kHead = "DAMAGED cluster chain(s): ";
constexpr const char* kTail = " ... Press any key";

}  // namespace

int cat_report_damaged_files() {
  FatChainReport found[kNamesKept];
  int damaged = 0;
  if (fat_check_chains(fb_path, found, kNamesKept, &damaged) != 0 || damaged == 0) return 0;
  const int kept = damaged < kNamesKept ? damaged : kNamesKept;
  std::string names;
  int shown = 0;
  for (; shown < kept; ++shown) {
    const std::string next = names + (shown ? ", " : "") + found[shown].name;
    // Room is kept for " +N more" unless this name is the last.
    const std::string more = shown + 1 < damaged ? " +" + std::to_string(damaged - shown - 1) + " more" : "";
    if (std::string(kHead).size() + next.size() + more.size() + std::string(kTail).size() > kMessageWidth) break;
    names = next;
  }
  if (shown < damaged) names += " +" + std::to_string(damaged - shown) + " more";
  snd_error();
  msg_line((kHead + names + kTail).c_str());
  kbd_getkey();
  return damaged;
}
