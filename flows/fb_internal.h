// Internal to the file browser (flows/fb_*): what its screen and its
// commands share, path splitting in the manner of DOS's drive / directory / name /
// extension, messages that wait for a key, and the dialog windows.
#pragma once

#include <string>

#include "catalog/fb_dir.h"

struct Window;

// A DOS path in four parts: "X:", "\DIR\SUB\", "NAME", ".EXT" (each may be
// empty; the directory keeps its final backslash, the extension its dot).
struct FbPathParts {
  std::string drive;
  std::string dir;
  std::string name;
  std::string ext;
};
FbPathParts fb_split_path(const std::string& path);
// Joins the parts, putting a backslash after a directory without one and a
// dot before an extension without one.
std::string fb_join_path(const FbPathParts& parts);

// The entry's file: drive and directory of fb_path and the entry's name.
std::string fb_entry_path(const DirEntry* e);
// The entry is a directory (its directory bit is set).
bool fb_is_directory(const DirEntry* e);
// Changes fb_path into the directory entry e ("<PARENT>": one level up),
// keeping the mask. 0, or -1 (fb_path unchanged) when the path would not fit.
int fb_enter_directory(const DirEntry* e);

// Error sound, text on the message line, a key, the message line cleared.
void fb_report(const char* text);
// fb_report of "Cannot allocate more memory ... Press any key to continue".
void fb_no_memory();

// A framed dialog window with title centred in its top line, shown on top at
// (col, row) (-1 centres); null after the memory message.
Window* fb_dialog_open(int cols, int rows, int col, int row, const char* title);
void fb_dialog_close(Window** w);
// The dialog colours, for the texts written into it.
int fb_dialog_fg();
int fb_dialog_bg();

// The commands of the keys F1, F2 / F3, F8 and F10 on entry e. Delete and
// copy return true when the listing must be read again.
bool fb_delete(const DirEntry* e);
bool fb_copy_dialog(const DirEntry* e, int mode);
void fb_dos_shell();
void fb_run(const DirEntry* e);
