// What a print job asks of the person at the keyboard, and tells them: the
// ready prompt, the NOT READY box, the abort key, the counter line and the
// notices. print/ draws nothing; the flows install their screens with
// prn_set_ui (flows/prn_dialogs.h). Without them (the shell commands) a job
// asks nothing: the printer counts as ready, a fault ends the job, no key
// aborts and notices are dropped.
#pragma once

struct PrnUi {
  int (*ready_prompt)();            // 27 when the user pressed Esc, else 0
  int (*not_ready_box)();           // -1 on Esc, 0 on Enter (poll again)
  bool (*abort_key)();              // Esc typed since the last look
  void (*show_count)(int count);    // the counter line of the status window
  int (*show_status_window)();      // -1 when already shown or never built
  int (*hide_status_window)();      // -1 when already hidden or never built
  void (*notice)(const char* text); // a message that waits for a key
  void (*engine_failed)();          // the error box of a failed catalogue call
};

// Installs ui (null: none); the caller keeps it alive while installed.
void prn_set_ui(const PrnUi* ui);

// A notice through the installed screens.
void prn_notice(const char* text);
// The error box for a failed catalogue call, through the installed screens.
void prn_engine_failed();
