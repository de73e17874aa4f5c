/*
 * Holds one process-wide handler and passes critical errors on to it.
 */
#include "platform/crit.h"

namespace {
PlatCritHandler g_handler = nullptr;
}

void plat_set_crit_handler(PlatCritHandler handler) { g_handler = handler; }

int plat_crit_error(int code, int drive) {
  if (!g_handler) return -1;
  return g_handler(code, drive);
}
