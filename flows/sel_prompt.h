// The selection prompts asked before a report or a run of labels: one framed
// window in the middle of the screen, the question on the message line, an
// underscore template, the line editor and a dotted echo of the value.
// Included by the report, label and menu flows. The caller owns the buffer,
// which must hold the field's width plus the terminating NUL.
#pragma once

struct Window;

// Each returns 0 when a value (possibly empty) was accepted, -1 on Esc.
int sel_prompt_tray(char* value, const char* message);
int sel_prompt_disk(char* value);
int sel_prompt_filename(char* value);
int sel_prompt_category(char* value);
int sel_prompt_subject(char* value);
int sel_prompt_title(char* value);
int sel_prompt_date(char* value);

// The 65 x 6 "Report Selection Criteria" window, built once at start-up by
// sel_create_window (null before: the slot, or a negative win_create code;
// a second call keeps the window built) and freed by sel_destroy_window at
// exit; shown only while a prompt is open.
extern Window* sel_prompt_window;
int sel_create_window();
void sel_destroy_window();
