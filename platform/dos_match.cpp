// The DOS wildcard match, for code outside platform/ that filters names.
#include "platform/dos_match.h"

#include "platform/dos_host.h"

bool dos_name_matches(const std::string& pattern, const std::string& name) {
  return dos_wild_match(pattern, name);
}
