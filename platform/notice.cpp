// The notice handler.
#include "platform/notice.h"

namespace {

PlatNoticeFn g_notice = nullptr;

}  // namespace

void plat_set_notice(PlatNoticeFn fn) { g_notice = fn; }

void plat_notice(const char* text) {
  // Without a handler the text is dropped, not kept for later.
  if (g_notice) g_notice(text);
}
