// The Linux platform's command-line options (the program logic itself reads
// none): host directories as DOS drives, the printer sink, the index block
// pool's size, help and version.
// Called once by the entry before anything else runs.
#pragma once

// Applies the options of argv[1..argc). Returns 1 to go on; 0 when the
// program should end at once with *exit_status: 0 after --help or --version
// (printed on stdout), 2 after a bad option (a message on stderr).
int plat_parse_options(int argc, char** argv, int* exit_status);

// The pool size given with --buffers N, or 0 when none was given.
int plat_option_buffers();
// True when --sync was given.
bool plat_option_sync();
inline constexpr int kPlatMinBuffers = 4;
inline constexpr int kPlatMaxBuffers = 65536;
