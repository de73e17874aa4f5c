// The window that gives way to the message line while a prompt is up.
#include "screen/text.h"

Window* msg_window = nullptr;

void msg_window_hide() {
  if (msg_window && msg_window->level) win_hide(msg_window);
}

void msg_window_show() {
  if (msg_window && !msg_window->level) win_show(msg_window, 0, kMsgRuleTopRow, 1);
}
