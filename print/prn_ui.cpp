// The print jobs' side of the screens the flows install.
#include "print/prn_ui.h"

#include "print/prn.h"

namespace {

const PrnUi* g_ui = nullptr;

}  // namespace

void prn_set_ui(const PrnUi* ui) { g_ui = ui; }

int prn_ready_prompt() {
  // A new job starts here: whatever the last one left open is finished.
  prn_end_job();
  return g_ui ? g_ui->ready_prompt() : 0;
}

int prn_not_ready_box() { return g_ui ? g_ui->not_ready_box() : -1; }

int prn_check_abort() {
  if (!g_ui || !g_ui->abort_key()) return 0;
  prn_puts("-Aborted by user-");
  prn_formfeed();
  return -1;
}

void prn_show_count(int count) {
  if (g_ui) g_ui->show_count(count);
}

int prn_show_status_window() { return g_ui ? g_ui->show_status_window() : -1; }

int prn_hide_status_window() { return g_ui ? g_ui->hide_status_window() : -1; }

void prn_notice(const char* text) {
  if (g_ui) g_ui->notice(text);
}

void prn_engine_failed() {
  if (g_ui) g_ui->engine_failed();
}
