// Printer sink benchmark: runs korvil under a pseudo-terminal (80 x 25) on a
// catalogue, prints the Filename Index Listing of every file to the given
// sink (a file, or pdf:PATH) and measures the time from the Enter at the
// ready prompt to the last byte of the job reaching its file, and korvil's
// peak resident memory (of the whole run, shared libraries included). Each
// run is a fresh korvil process; the median of the runs is printed, one
// line per run before it.
//
//   print_bench --data DIR --printer SINK [--reps N] [--binary PATH]
//
// DIR holds KORVIL.DB and KORVIL.IDX; it is shown to korvil as drive K:.
// For a pdf: sink the job's end is the PDF file taking its name.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "pty_reading.h"

namespace {

using bench_pty::Clock;
using bench_pty::ms_since;

double now_real() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The text the child writes until it has been quiet for quiet_ms, or for
// max_ms in all.
std::string read_until_quiet(int fd, int quiet_ms, int max_ms) {
  return bench_pty::read_until_quiet(fd, quiet_ms, max_ms).text;
}

// Reads until text shows up (or max_ms pass): whether it did.
bool read_until(int fd, const std::string& want, int max_ms) {
  std::string text;
  const auto start = Clock::now();
  while (ms_since(start) < max_ms) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[65536];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    text.append(buf, static_cast<size_t>(n));
    if (text.find(want) != std::string::npos) return true;
  }
  return false;
}

bool send(int fd, const char* keys) {
  const size_t n = std::strlen(keys);
  return write(fd, keys, n) == static_cast<ssize_t>(n);
}

// The modification time of path in seconds, or -1 when it is not there.
double mtime(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

// Whether the job in the sink's file is complete: the PDF is there, or the
// listing's end text is the file's last.
bool job_done(const std::string& file, bool pdf) {
  if (pdf) return mtime(file) >= 0;
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  const std::string end = std::string("-End of report-") + '\0';
  if (size < static_cast<std::streamoff>(end.size())) return false;
  in.seekg(size - static_cast<std::streamoff>(end.size()));
  std::string tail(end.size(), '\0');
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  return tail == end;
}

struct Run {
  double seconds = -1;  // Enter at the ready prompt to the job's last byte
  long peak_kb = 0;     // korvil's peak resident memory
  long long bytes = 0;  // size of the sink's file
};

Run run_once(const std::string& binary, const std::string& data, const std::string& sink, const std::string& dir) {
  Run r;
  const bool pdf = sink.rfind("pdf:", 0) == 0;
  const std::string file = pdf ? sink.substr(4) : sink;
  std::remove(file.c_str());
  {
    std::ofstream ini(dir + "/korvil.ini", std::ios::binary);
    ini << "K:\\ 0 0\r\n";
  }
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int fd = -1;
  const pid_t pid = forkpty(&fd, nullptr, nullptr, &ws);
  if (pid < 0) {
    std::perror("forkpty");
    return r;
  }
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm-256color", 1);
    const std::string drive = "K=" + data;
    execl(binary.c_str(), binary.c_str(), "--drive", drive.c_str(), "--printer", sink.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  read_until_quiet(fd, 800, 800);  // the title screen
  bool ok = send(fd, " ") && read_until(fd, "Main", 5000);
  ok = ok && send(fd, "i") && read_until(fd, "Reports Menu", 5000);
  ok = ok && send(fd, "f") && read_until(fd, "Selection criteria", 5000);
  ok = ok && send(fd, "\r") && read_until(fd, "Please Ready", 5000);
  read_until_quiet(fd, 200, 1000);
  const double start = now_real();
  ok = ok && send(fd, "\r");
  if (ok) {
    // The box counts the records while the job prints; the file tells the end.
    while (!job_done(file, pdf)) {
      read_until_quiet(fd, 50, 50);
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) break;
    }
    read_until_quiet(fd, 300, 60000);  // the Reports Menu again
    const double end = mtime(file);
    if (end >= 0 && job_done(file, pdf)) r.seconds = end - start;
    struct stat st {};
    if (stat(file.c_str(), &st) == 0) r.bytes = st.st_size;
  }
  if (!ok) std::fprintf(stderr, "print_bench: korvil did not show the expected screens\n");
  send(fd, "\x1b");
  read_until_quiet(fd, 300, 2000);
  send(fd, "Q");
  read_until_quiet(fd, 300, 3000);
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, WNOHANG, &ru) == 0) {
    kill(pid, SIGTERM);
    wait4(pid, &status, 0, &ru);
  }
  r.peak_kb = ru.ru_maxrss;
  close(fd);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary = std::string(KORVIL_BINARY_DIR) + "/korvil", data, sink;
  int reps = 3;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--data") && i + 1 < argc) data = argv[++i];
    else if (!std::strcmp(argv[i], "--printer") && i + 1 < argc) sink = argv[++i];
    else if (!std::strcmp(argv[i], "--reps") && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--binary") && i + 1 < argc) binary = argv[++i];
    else {
      std::fprintf(stderr, "usage: print_bench --data DIR --printer SINK [--reps N] [--binary PATH]\n");
      return 2;
    }
  }
  if (data.empty() || sink.empty()) {
    std::fprintf(stderr, "print_bench: --data and --printer are needed\n");
    return 2;
  }
  if (access(binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "print_bench: %s is not there; build the korvil target first\n", binary.c_str());
    return 2;
  }
  char dir[] = "/tmp/korvil-print-bench-XXXXXX";
  if (!mkdtemp(dir)) {
    std::perror("mkdtemp");
    return 2;
  }
  std::vector<Run> runs;
  for (int i = 0; i < reps; ++i) {
    const Run r = run_once(binary, data, sink, dir);
    std::printf("run %d: %.3f s, peak %ld KB, %lld bytes\n", i + 1, r.seconds, r.peak_kb, r.bytes);
    std::fflush(stdout);
    if (r.seconds < 0) return 1;
    runs.push_back(r);
  }
  std::string rm = std::string("rm -rf '") + dir + "'";
  if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "print_bench: could not remove %s\n", dir);
  std::vector<double> t;
  std::vector<long> m;
  for (const Run& r : runs) t.push_back(r.seconds), m.push_back(r.peak_kb);
  std::sort(t.begin(), t.end());
  std::sort(m.begin(), m.end());
  std::printf("median: %.3f s, peak %ld KB\n", t[t.size() / 2], m[m.size() / 2]);
  return 0;
}
