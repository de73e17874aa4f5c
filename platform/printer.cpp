// The printer sink behind the BIOS-style printer service of platform/printer.h:
// a file or device opened for appending, or a pipe into a shell command.
#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
// Bytes are collected and written in blocks of this size.
constexpr size_t kBlock = 64 * 1024;
constexpr uint8_t kLF = 10;
constexpr uint8_t kFF = 12;

// A pipe whose reader has gone would raise SIGPIPE and end the program; it
// is ignored once, before the first command is started, so that the write
// fails with EPIPE and reads as an I/O error instead. Commands the program
// starts get the default back.
void ignore_sigpipe() {
  static bool done = false;
  if (done) return;
  done = true;
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGPIPE, &ign, nullptr);
}

class Sink {
 public:
  ~Sink() { close(); }

  void set(const std::string& spec) {
    close();
    pending_fault_ = 0;
    out_.clear();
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
      fault_told_ = true;
      return s;
    }
    fault_told_ = false;  // asked again: the user retries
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
      // A job that cannot start reads as not ready until the user is told:
      // the byte is not taken, and a retry starts the job again.
      if (!pdf_open() || !pdf_start()) {
        pending_fault_ = kFaultStatus;
        return kFaultStatus;
      }
      out_.push_back(static_cast<char>(byte));
      if (out_.size() >= kBlock) pdf_hand_over();
      return kPrnReady;
    }
    if (fd_ < 0 && !open()) return kFaultStatus;
    out_.push_back(static_cast<char>(byte));
    // A real printer behind a device or a command prints each line as it
    // comes; a file takes whole blocks.
    const bool line_end = line_flush_ && (byte == kLF || byte == kFF);
    if (out_.size() < kBlock && !line_end) return kPrnReady;
    return flush();
  }

  // Takes bytes as status-then-write for each would, while that status
  // would be kPrnReady and asking it would change nothing (no test hook, a
  // fault not pending or just told, the sink open): the bytes taken, and in
  // *status the fault of a write that failed (the last byte taken).
  size_t write_run(const char* p, size_t n, int* status) {
    *status = kPrnReady;
    if (!scripted_.empty() || pending_fault_ || fault_told_ || fail_writes_ > 0) return 0;
    if (capture_) {
      captured_.append(p, n);
      return n;
    }
    if (is_pdf_) {
      if (!pdf_open_ || !pdf_started_) return 0;
      out_.append(p, n);
      if (out_.size() >= kBlock) pdf_hand_over();
      return n;
    }
    if (fd_ < 0) return 0;
    size_t done = 0;
    while (done < n) {
      // Up to the block's end, or to the next line end on a device.
      size_t take = std::min(n - done, kBlock - out_.size());
      bool line_end = false;
      if (line_flush_) {
        for (size_t i = 0; i < take; ++i) {
          const auto b = static_cast<uint8_t>(p[done + i]);
          if (b == kLF || b == kFF) {
            take = i + 1;
            line_end = true;
            break;
          }
        }
      }
      out_.append(p + done, take);
      done += take;
      if (out_.size() < kBlock && !line_end) continue;
      const int s = flush();
      if (s != kPrnReady) {
        *status = s;
        break;
      }
    }
    return done;
  }

  // Writes the bytes collected so far; the status after it. Bytes that a
  // failed write did not take are kept and go first once the sink works
  // again (a file whose disk had room made, a new run of the command).
  int flush() {
    // After a fault the user was told of and did not retry, the job is
    // given up: what is left is dropped when it ends.
    if (is_pdf_ || capture_ || out_.empty() || fault_told_) return kPrnReady;
    if (fd_ < 0 && !open()) {
      pending_fault_ = kFaultStatus;
      return kFaultStatus;
    }
    const int s = write_fd();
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
    // What is still collected goes out now; a sink that fails here has had
    // its chance (the job's end asks the user first, see plat_prn_flush).
    if (fd_ >= 0 && !out_.empty() && !write_failed_) write_fd();
    out_.clear();
    write_failed_ = fault_told_ = false;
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
  void set_pdf_handler(const PrnPdfHandler* h) { pdf_handler_ = h; }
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

  // Starts the handler's job at the job's first byte, so that a job that
  // sends nothing makes no file; false when its file cannot be made.
  bool pdf_start() {
    if (pdf_started_) return true;
    if (!pdf_handler_ || !pdf_handler_->begin(PrnPdfJob{plat_prn_pdf_path(target_, pdf_jobs_ + 1), pdf_sheet_,
                                                          pdf_jobs_ + 1}))
      return false;
    pdf_started_ = true;
    return true;
  }

  void pdf_hand_over() {
    if (pdf_started_ && !out_.empty()) pdf_handler_->bytes(out_.data(), out_.size());
    out_.clear();
  }

  // Ends the PDF job in hand: the handler draws its last page and writes the
  // file.
  void finish_pdf_job() {
    pdf_open_ = false;
    if (!pdf_started_) return;
    pdf_hand_over();
    pdf_started_ = false;
    ++pdf_jobs_;
    pdf_handler_->end();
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
    // it stays so, and a write that would wait waits in poll, with the
    // time-out.
    struct stat st {};
    line_flush_ = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
    fd_ = fd;
    return true;
  }

  bool open_pipe() {
    ignore_sigpipe();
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
    // Non-blocking: a command that stops reading makes the write wait in
    // poll, with the time-out, not in write.
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    lost_bytes_ = false;
    line_flush_ = true;
    fd_ = fds[1];
    child_ = pid;
    return true;
  }

  // Writes the collected bytes to the open sink and returns the status
  // after it; what was written leaves the buffer. A sink that stops taking
  // bytes for the time-out is a time-out and stays open (a retry goes on);
  // a failed write closes it.
  int write_fd() {
    size_t done = 0;
    int status = kPrnReady;
    while (done < out_.size()) {
      const ssize_t n = ::write(fd_, out_.data() + done, out_.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      const int err = errno;
      if (n < 0 && err == EINTR) continue;
      if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK)) {
        pollfd p{fd_, POLLOUT, 0};
        int r;
        do {
          r = poll(&p, 1, timeout_ms_);
        } while (r < 0 && errno == EINTR);
        if (r == 0) {
          status = kTimeOutStatus;
          break;
        }
        if (r > 0 && (p.revents & POLLOUT)) continue;
        // An error or hang-up: the write below reports it.
        const ssize_t m = ::write(fd_, out_.data() + done, out_.size() - done);
        if (m > 0) {
          done += static_cast<size_t>(m);
          continue;
        }
        status = m < 0 && (errno == ENOSPC || errno == EDQUOT) ? kDiskFullStatus : kFaultStatus;
      } else {
        status = n < 0 && (err == ENOSPC || err == EDQUOT) ? kDiskFullStatus : kFaultStatus;
      }
      break;
    }
    out_.erase(0, done);
    write_failed_ = status != kPrnReady;
    if (status != kPrnReady && status != kTimeOutStatus) {
      // The sink is closed; what it did not take stays for the next open.
      std::string keep;
      keep.swap(out_);
      close();
      out_.swap(keep);
    }
    return status;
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
  bool pdf_started_ = false;  // the handler has a job in hand
  int pdf_jobs_ = 0;          // PDF jobs finished on this sink
  const PrnPdfHandler* pdf_handler_ = nullptr;
  std::string pdf_sheet_ = "continuous";
  int fd_ = -1;
  bool line_flush_ = false;  // a device or a command: written at each line end
  std::string out_;          // bytes collected and not yet written
  bool write_failed_ = false;  // the last write failed: the job's end drops the rest
  pid_t child_ = -1;
  int pending_fault_ = 0;  // status of a failed write, reported once
  bool fault_told_ = false;  // that status was reported and not asked again since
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
size_t plat_prn_write_run(const char* bytes, size_t n, int* status) { return sink().write_run(bytes, n, status); }
int plat_prn_flush() { return sink().flush(); }
int plat_prn_close() { return sink().close(); }

void plat_prn_set_pdf_handler(const PrnPdfHandler* handler) { sink().set_pdf_handler(handler); }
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
