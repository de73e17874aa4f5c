// The printer sink behind the BIOS-style printer service of platform/printer.h:
// a file or device opened for appending, or a pipe into a shell command.
#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <climits>
#include <ctime>
#include <deque>
#include <string>

#include "platform/child_wait.h"

namespace {

// The host directory the program was started in, taken before main runs so
// that nothing the program does later can move it.
std::string start_dir() {
  static const std::string dir = [] {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf)) return std::string(buf);
    return std::string(".");
  }();
  return dir;
}
const std::string g_start_dir_at_load = start_dir();

constexpr const char* kDefaultFile = "korvil.prn";
constexpr const char* kPdfPrefix = "pdf:";
constexpr int kFaultStatus = kPrnIoError;
constexpr int kDiskFullStatus = kPrnSelected | kPrnOutOfPaper;
constexpr int kTimeOutStatus = kPrnSelected | kPrnTimeOut;

class Sink {
 public:
  ~Sink() { close(); }

  void set(const std::string& spec) {
    close();
    pending_fault_ = 0;
    is_pipe_ = is_pdf_ = false;
    pdf_jobs_ = 0;
    if (spec.empty()) {
      target_ = start_dir() + "/" + kDefaultFile;
    } else if (spec[0] == '|') {
      is_pipe_ = true;
      target_ = spec.substr(1);
    } else {
      std::string path = spec;
      if (spec.rfind(kPdfPrefix, 0) == 0) {
        is_pdf_ = true;
        path = spec.substr(std::string(kPdfPrefix).size());
      }
      target_ = !path.empty() && path[0] == '/' ? path : start_dir() + "/" + path;
    }
  }

  std::string describe() {
    ensure_chosen();
    if (is_pdf_) return kPdfPrefix + target_;
    return is_pipe_ ? "|" + target_ : target_;
  }

  int status() {
    if (!scripted_.empty()) {
      int s = scripted_.front();
      scripted_.pop_front();
      return s;
    }
    if (pending_fault_) {
      int s = pending_fault_;
      pending_fault_ = 0;
      return s;
    }
    if (capture_) return kPrnReady;
    if (is_pdf_) return pdf_open() ? kPrnReady : kFaultStatus;
    if (fd_ < 0 && !open()) return kFaultStatus;
    return kPrnReady;
  }

  int write(uint8_t byte) {
    if (fail_writes_ > 0) {
      --fail_writes_;
      pending_fault_ = kFaultStatus;
      return kFaultStatus;
    }
    if (capture_) {
      captured_.push_back(static_cast<char>(byte));
      return kPrnReady;
    }
    if (is_pdf_) {
      if (!pdf_open()) return kFaultStatus;
      pdf_bytes_.push_back(static_cast<char>(byte));
      return kPrnReady;
    }
    if (fd_ < 0 && !open()) return kFaultStatus;
    int s = write_fd(byte);
    if (s != kPrnReady) {
      pending_fault_ = s;
      lost_bytes_ = true;
    }
    return s;
  }

  // Returns 0, or the failure of a print command that was given every byte
  // of its job: its exit status, or 128 + the signal that ended it.
  int close() {
    finish_pdf_job();
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    int failure = 0;
    if (child_ > 0) {
      failure = reap_child();
      child_ = -1;
    }
    // A command that broke off the job has been reported as a fault already.
    if (lost_bytes_) failure = 0;
    lost_bytes_ = false;
    return failure;
  }

  void capture(bool on) {
    capture_ = on;
    captured_.clear();
    scripted_.clear();
    pending_fault_ = 0;
  }
  void push_status(int status) { scripted_.push_back(status); }
  const std::string& captured() const { return captured_; }
  void fail_writes(int n) { fail_writes_ = n > 0 ? n : 0; }
  void set_timeout(int ms) { timeout_ms_ = ms > 0 ? ms : 1; }
  void set_pdf_handler(PrnPdfHandler h) { pdf_handler_ = h; }
  void set_pdf_sheet(const std::string& sheet) { pdf_sheet_ = sheet; }
  const std::string& pdf_sheet() const { return pdf_sheet_; }

 private:
  // A PDF job is ready to take bytes when it has a handler and its file's
  // directory takes a new file; tried once per job, like opening a file.
  bool pdf_open() {
    if (pdf_open_) return true;
    if (!pdf_handler_) return false;
    const size_t slash = target_.rfind('/');
    std::string probe = (slash == std::string::npos ? std::string(".") : target_.substr(0, slash)) +
                        "/.korvil-pdf-XXXXXX";
    int fd = mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    unlink(probe.c_str());
    pdf_open_ = true;
    return true;
  }

  // Hands a finished PDF job to the handler; a job that sent nothing makes
  // no file.
  void finish_pdf_job() {
    pdf_open_ = false;
    if (pdf_bytes_.empty()) return;
    std::string bytes;
    bytes.swap(pdf_bytes_);
    ++pdf_jobs_;
    if (pdf_handler_)
      pdf_handler_(PrnPdfJob{&bytes, plat_prn_pdf_path(target_, pdf_jobs_), pdf_sheet_, pdf_jobs_});
  }

  void ensure_chosen() {
    if (target_.empty()) set("");
  }

  bool open() {
    ensure_chosen();
    return is_pipe_ ? open_pipe() : open_file();
  }

  bool open_file() {
    // Devices are never created; a missing one is an off-line printer.
    bool device = target_.rfind("/dev/", 0) == 0;
    int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (!device) flags |= O_CREAT;
    int fd;
    do {
      fd = ::open(target_.c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    // Opened non-blocking so that a FIFO without a reader fails at once;
    // the writes themselves wait through poll with a time-out.
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    fd_ = fd;
    return true;
  }

  bool open_pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      return false;
    }
    if (pid == 0) {
      // The command reads the pipe; its own output must not reach the
      // program's screen, and the terminal's signals are not its business.
      setpgid(0, 0);
      dup2(fds[0], 0);
      int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
      closefrom(3);  // the catalogue's files are none of its business
      signal(SIGPIPE, SIG_DFL);
      signal(SIGINT, SIG_DFL);
      signal(SIGQUIT, SIG_DFL);
      signal(SIGXFSZ, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execl("/bin/sh", "sh", "-c", target_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(pid, pid);  // also here: the child may not have run yet
    ::close(fds[0]);
    lost_bytes_ = false;
    fd_ = fds[1];
    child_ = pid;
    return true;
  }

  // Writes one byte to the open sink and returns the status after it.
  int write_fd(uint8_t byte) {
    pollfd p{fd_, POLLOUT, 0};
    int r;
    do {
      r = poll(&p, 1, timeout_ms_);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return kTimeOutStatus;  // still open: a retry may go on
    // A pipe whose reader has gone would raise SIGPIPE; ignored here, the
    // write fails with EPIPE and reads as an I/O error instead.
    struct sigaction ign {}, old {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, &old);
    ssize_t n;
    do {
      n = ::write(fd_, &byte, 1);
    } while (n < 0 && errno == EINTR);
    int err = errno;
    sigaction(SIGPIPE, &old, nullptr);
    if (n == 1) return kPrnReady;
    if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK)) return kTimeOutStatus;
    close();
    if (n < 0 && (err == ENOSPC || err == EDQUOT)) return kDiskFullStatus;
    return kFaultStatus;
  }

  // Waits up to the time-out for the command to finish, then ends it.
  // Returns 0 when it exited with status 0, else its failure as close() does.
  int reap_child() {
    int status = 0;
    pid_t r = child_wait(child_, &status, timeout_ms_);
    if (r == 0) {
      kill(-child_, SIGTERM);
      kill(child_, SIGTERM);
      r = child_wait(child_, &status, 1000);
    }
    if (r == 0) {
      kill(-child_, SIGKILL);
      kill(child_, SIGKILL);
      r = child_wait(child_, &status, -1);
    }
    return r == child_ ? failure_of(status) : 0;  // -1: not ours to judge any more
  }

  static int failure_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 0;
  }

  bool is_pipe_ = false;
  bool is_pdf_ = false;
  std::string target_;  // host path, or the command of a pipe
  bool pdf_open_ = false;
  std::string pdf_bytes_;  // the current PDF job's bytes
  int pdf_jobs_ = 0;       // PDF jobs finished on this sink
  PrnPdfHandler pdf_handler_ = nullptr;
  std::string pdf_sheet_ = "continuous";
  int fd_ = -1;
  pid_t child_ = -1;
  int pending_fault_ = 0;  // status of a failed write, reported once
  bool lost_bytes_ = false;  // a write to the current command failed
  bool capture_ = false;
  std::string captured_;
  int fail_writes_ = 0;
  std::deque<int> scripted_;  // test statuses, returned before the sink's
  int timeout_ms_ = 15000;
};

Sink& sink() {
  static Sink s;
  return s;
}

}  // namespace

void plat_prn_set_sink(const std::string& spec) { sink().set(spec); }
std::string plat_prn_sink() { return sink().describe(); }
int plat_prn_status() { return sink().status(); }
int plat_prn_write(uint8_t byte) { return sink().write(byte); }
int plat_prn_close() { return sink().close(); }

void plat_prn_set_pdf_handler(PrnPdfHandler handler) { sink().set_pdf_handler(handler); }
void plat_prn_set_pdf_sheet(const std::string& sheet) { sink().set_pdf_sheet(sheet); }
std::string plat_prn_pdf_sheet() { return sink().pdf_sheet(); }

std::string plat_prn_pdf_path(const std::string& path, int n) {
  if (n <= 1) return path;
  const size_t slash = path.rfind('/');
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  // A dot that starts the name (".pdf") or lies in a directory is no extension.
  if (dot == std::string::npos || dot <= name) dot = path.size();
  return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

void plat_prn_capture(bool on) { sink().capture(on); }
std::string plat_prn_captured() { return sink().captured(); }
void plat_prn_fail_writes(int n) { sink().fail_writes(n); }
void plat_prn_push_status(int status) { sink().push_status(status); }
void plat_prn_set_timeout_ms(int ms) { sink().set_timeout(ms); }
