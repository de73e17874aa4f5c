// Waiting for a started child process to end: the one loop the program's
// started programs and the printer's pipe commands share. platform/ only.
#pragma once

#include <sys/types.h>

#include <functional>

// Waits up to timeout_ms (negative: as long as it takes) for child pid to
// end, looking every 10 ms; on_poll, when given, runs between two looks
// with the time waited so far (it may signal the child). Returns pid when
// the child ended (*status set), 0 when the time ran out, and -1 when the
// child is not this process's to wait for (errno set).
pid_t child_wait(pid_t pid, int* status, int timeout_ms, const std::function<void(int waited_ms)>& on_poll = {});
