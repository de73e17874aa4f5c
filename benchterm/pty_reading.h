// Reading what a program under a pseudo-terminal writes, for the terminal
// and printer benchmarks.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace bench_pty {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Reading {
  size_t bytes = 0;
  double last_byte_ms = 0;  // from the start of the reading to its last byte
  std::string text;
};

// Reads what the child writes until it has been quiet for quiet_ms, or for
// max_ms in all.
inline Reading read_until_quiet(int fd, int quiet_ms, int max_ms) {
  Reading r;
  const auto start = Clock::now();
  auto last = start;
  for (;;) {
    const double since_last = ms_since(last);
    if (since_last >= quiet_ms || ms_since(start) >= max_ms) break;
    pollfd p{fd, POLLIN, 0};
    const int wait = std::max(1, quiet_ms - static_cast<int>(since_last));
    if (poll(&p, 1, wait) <= 0) continue;
    char buf[65536];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    r.bytes += static_cast<size_t>(n);
    r.text.append(buf, static_cast<size_t>(n));
    last = Clock::now();
    r.last_byte_ms = ms_since(start);
  }
  return r;
}

}  // namespace bench_pty
