// Printer control end to end: the bytes each printer model's strings and the
// line and page counting send to a captured sink, the NOT READY box with a
// sink that fails and recovers, the ready prompt, the abort key, and the real
// sinks (a file appended to, a pipe into a command, one that cannot open).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "flows/hooks.h"
#include "flows/prn_dialogs.h"
#include "terminal/headless.h"
#include "terminal/platform.h"
#include "platform/printer.h"
#include "print/prn.h"
#include "screen/scr.h"
#include "screen/win.h"

namespace {

constexpr int kEnter = 0x1C0D;
constexpr int kEsc = 0x011B;

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int g_hook_calls = 0;

class PrnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_reset();
    ASSERT_EQ(scr_init(), 3);
    flows_install_hooks();
    // A backdrop, as the desktop is in the program: hidden boxes leave no trace.
    ASSERT_GT(scr_capture(kScreenCols, kScreenRows), 0);
    plat_prn_capture(true);
    plat_prn_fail_writes(0);
    prn_line_no = 1;
    prn_page_no = 1;
    prn_set_select_hook(nullptr);
    g_hook_calls = 0;
    char tmpl[] = "/tmp/korvil-prn-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    plat_prn_close();
    plat_prn_capture(false);
    plat_prn_fail_writes(0);
    plat_prn_set_timeout_ms(15000);
    plat_prn_set_sink("");
    headless_set_starved_hook(nullptr);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string dir_;
};

struct ModelBytes {
  const char* name;
  std::vector<std::string> codes;  // the nine strings as sent, NUL included
};

// Wide on/off, condensed on/off, double strike on/off, underline on/off, reset.
const ModelBytes kModels[4] = {
    {"Epson Compatible",
     {bytes({27, 87, 1, 0}), bytes({27, 87, 0}), bytes({27, 15, 0}), bytes({27, 18, 0}), bytes({27, 71, 0}),
      bytes({27, 72, 0}), bytes({27, 45, 1, 0}), bytes({27, 45, 0}), bytes({27, 64, 0})}},
    {"Brother M-1409",
     {bytes({27, 87, 1, 0}), bytes({27, 87, 0}), bytes({15, 0}), bytes({18, 0}), bytes({27, 71, 0}),
      bytes({27, 72, 0}), bytes({27, 45, 1, 0}), bytes({27, 45, 0}), bytes({27, 64, 0})}},
    {"Tandy DMP200",
     {bytes({27, 14, 0}), bytes({27, 15, 0}), bytes({27, 20, 0}), bytes({27, 19, 0}), bytes({27, 31, 0}),
      bytes({27, 32, 0}), bytes({15, 0}), bytes({14, 0}), bytes({27, 19, 0})}},
    {"Toshiba P321/351",
     {bytes({27, 33, 0}), bytes({27, 34, 0}), bytes({27, 91, 0}), bytes({27, 93, 0}), bytes({27, 75, 2, 0}),
      bytes({27, 77, 0}), bytes({27, 73, 1, 0}), bytes({27, 74, 0}), bytes({27, 26, 73, 0})}},
};

TEST_F(PrnTest, EachModelSendsItsStringsByteForByte) {
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(kModels[p].name);
    prn_select(p, 1);
    EXPECT_EQ(printer_no, p);
    EXPECT_EQ(label_type, 1);
    EXPECT_STREQ(ActivePrinter.name, kModels[p].name);
    const char* sent[9] = {ActivePrinter.wide_on,      ActivePrinter.wide_off,   ActivePrinter.condensed_on,
                           ActivePrinter.condensed_off, ActivePrinter.strike_on, ActivePrinter.strike_off,
                           ActivePrinter.underline_on,  ActivePrinter.underline_off, ActivePrinter.reset};
    for (int i = 0; i < 9; ++i) {
      plat_prn_capture(true);
      EXPECT_EQ(prn_puts(sent[i]), 0);
      EXPECT_EQ(plat_prn_captured(), kModels[p].codes[static_cast<size_t>(i)]) << "string " << i;
    }
  }
}

TEST_F(PrnTest, ScriptStringsComeOnlyWithTheFirstTwoModels) {
  const std::string script[3] = {bytes({27, 83, 1, 0}), bytes({27, 84, 0}), bytes({27, 65, 6, 0})};
  std::memset(ActivePrinter.script_on, 0, kPrnCodeSize);
  prn_select(1, 0);
  prn_select(2, 0);  // Tandy keeps what Brother left
  const char* slots[3] = {ActivePrinter.script_on, ActivePrinter.script_off, ActivePrinter.line_spacing};
  for (int i = 0; i < 3; ++i) {
    plat_prn_capture(true);
    prn_puts(slots[i]);
    EXPECT_EQ(plat_prn_captured(), script[i]) << "slot " << i;
  }
  EXPECT_STREQ(ActivePrinter.name, "Tandy DMP200");
}

TEST_F(PrnTest, UnknownPrinterNumberSelectsEpsonWithItsScriptStrings) {
  std::memset(&ActivePrinter, 0, sizeof ActivePrinter);
  prn_set_select_hook([] { ++g_hook_calls; });
  prn_select(7, 2);
  EXPECT_EQ(printer_no, 0);
  EXPECT_EQ(label_type, 2);
  EXPECT_STREQ(ActivePrinter.name, "Epson Compatible");
  EXPECT_EQ(std::string(ActivePrinter.script_on), bytes({27, 83, 1}));
  EXPECT_EQ(g_hook_calls, 1);  // the configuration is saved with printer 0
  prn_select(-1, 0);
  EXPECT_EQ(printer_no, 0);
  EXPECT_EQ(g_hook_calls, 2);
}

TEST_F(PrnTest, StringsAndSpacesGoOutWithTheirNul) {
  EXPECT_EQ(prn_puts(""), 0);
  EXPECT_EQ(plat_prn_captured(), bytes({0}));
  EXPECT_EQ(prn_puts(nullptr), 0);
  EXPECT_EQ(plat_prn_captured(), bytes({0}));
  plat_prn_capture(true);
  EXPECT_EQ(prn_spaces(3, ' '), 3);
  EXPECT_EQ(prn_spaces(0, ' '), 0);
  EXPECT_EQ(plat_prn_captured(), "   ");
  plat_prn_capture(true);
  std::snprintf(prn_line_buffer, kPrnLineSize, "%s", "Disk 1");
  EXPECT_EQ(prn_print_line(), 0);
  EXPECT_EQ(plat_prn_captured(), std::string("Disk 1") + bytes({0, 13, 10}));
  EXPECT_STREQ(prn_line_buffer, "");
  EXPECT_EQ(prn_line_no, 2);
}

TEST_F(PrnTest, FormFeedFollowsLine59) {
  for (int i = 1; i <= 58; ++i) ASSERT_EQ(prn_newline(), 0);
  EXPECT_EQ(prn_line_no, 59);
  std::string expected;
  for (int i = 0; i < 58; ++i) expected += "\r\n";
  EXPECT_EQ(plat_prn_captured(), expected);
  plat_prn_capture(true);
  EXPECT_EQ(prn_newline(), 0);
  EXPECT_EQ(plat_prn_captured(), "\r\n\f");
  EXPECT_EQ(prn_line_no, 1);
  EXPECT_EQ(prn_page_no, 2);
  // The next page counts from 1 again.
  for (int i = 1; i <= 59; ++i) prn_newline();
  EXPECT_EQ(prn_page_no, 3);
  plat_prn_capture(true);
  EXPECT_EQ(prn_formfeed(), 0);
  EXPECT_EQ(plat_prn_captured(), "\f");
  EXPECT_EQ(prn_page_no, 4);
}

// The screen while a box waits for its answer, and the answers to give.
std::vector<std::string> g_screens;
std::vector<uint16_t> g_cells;
std::vector<int> g_answers;
int answer_from_list() {
  g_screens.push_back(headless_screen_dump());
  g_cells.push_back(headless_cell(20, 8));
  if (g_screens.size() > g_answers.size()) return kEsc;
  return g_answers[g_screens.size() - 1];
}
void answer_with(std::vector<int> answers) {
  g_screens.clear();
  g_cells.clear();
  g_answers = std::move(answers);
  headless_set_starved_hook(answer_from_list);
}

TEST_F(PrnTest, FailedWriteShowsNotReadyAndEnterGoesOn) {
  answer_with({kEnter});
  int beeps = headless_beeps();
  plat_prn_fail_writes(1);
  EXPECT_EQ(prn_puts("AB"), 0);
  ASSERT_EQ(g_screens.size(), 1u);
  EXPECT_NE(g_screens[0].find("Printer NOT READY .."), std::string::npos);
  EXPECT_NE(g_screens[0].find("<ESC> to Abort    <ENTER> continue"), std::string::npos);
  EXPECT_EQ(g_cells[0], 0xF400 | 'P');  // red on white at column 20, row 8
  EXPECT_GT(headless_beeps(), beeps);
  // The failed byte is not sent again; the rest follows.
  EXPECT_EQ(plat_prn_captured(), bytes({'B', 0}));
  // The box is gone again.
  EXPECT_EQ(headless_screen_dump().find("NOT READY"), std::string::npos);
}

TEST_F(PrnTest, NotReadyBoxWaitsForEnterOrEsc) {
  answer_with({'x', 'y', kEnter});
  plat_prn_fail_writes(1);
  EXPECT_EQ(prn_putc('A'), 0);
  EXPECT_EQ(g_screens.size(), 3u);  // two refused keys, then Enter
}

TEST_F(PrnTest, EscInNotReadyAbortsAndTheNextPrimitiveAsksAgain) {
  answer_with({kEsc, kEsc});
  plat_prn_fail_writes(2);
  EXPECT_EQ(prn_puts("ABC"), -1);
  EXPECT_EQ(g_screens.size(), 1u);
  EXPECT_EQ(prn_newline(), -1);
  EXPECT_EQ(g_screens.size(), 2u);
  EXPECT_EQ(prn_line_no, 1);
  EXPECT_EQ(plat_prn_captured(), "");
  // Recovered: output goes on.
  EXPECT_EQ(prn_puts("D"), 0);
  EXPECT_EQ(plat_prn_captured(), bytes({'D', 0}));
}

TEST_F(PrnTest, AbortedLineStillTriesItsNewline) {
  struct Row {
    int second_answer;  // to the box the newline raises
    const char* sent;
    int line_no;
  };
  const Row rows[] = {{kEsc, "", 1}, {kEnter, "\r\n", 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.sent);
    plat_prn_capture(true);
    prn_line_no = 1;
    answer_with({kEsc, r.second_answer});
    plat_prn_push_status(0x30);  // out of paper for the text
    plat_prn_push_status(0x30);  // and still for the line end
    std::snprintf(prn_line_buffer, kPrnLineSize, "%s", "XY");
    EXPECT_EQ(prn_print_line(), -1);
    EXPECT_EQ(g_screens.size(), 2u);
    EXPECT_EQ(plat_prn_captured(), r.sent);
    EXPECT_STREQ(prn_line_buffer, "");
    EXPECT_EQ(prn_line_no, r.line_no);
  }
}

TEST_F(PrnTest, FormFeedAbortLeavesCounters) {
  answer_with({kEsc});
  prn_line_no = 30;
  plat_prn_fail_writes(1);
  EXPECT_EQ(prn_formfeed(), -1);
  EXPECT_EQ(prn_line_no, 30);
  EXPECT_EQ(prn_page_no, 1);
}

TEST_F(PrnTest, BusyIsWaitedForSilentlyAndFaultsAsk) {
  struct Row {
    std::vector<int> statuses;
    size_t boxes;
  };
  const Row rows[] = {
      {{0x10, 0x10, 0x00}, 0},  // selected but busy, then busy and off line: polled
      {{0x30}, 1},              // selected, out of paper
      {{0x18}, 1},              // I/O error
      {{0x11, 0x10}, 1},        // time-out, then busy
      {{0x98, 0x29}, 2},        // ready bits with a fault are no ready printer
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.statuses));
    answer_with(std::vector<int>(r.boxes, kEnter));
    for (int st : r.statuses) plat_prn_push_status(st);
    EXPECT_EQ(prn_wait_ready(), 0);
    EXPECT_EQ(g_screens.size(), r.boxes);
  }
}

TEST_F(PrnTest, ReadyPrompt) {
  struct Row {
    std::vector<int> keys;
    int result;
    size_t waits;
  };
  const Row rows[] = {{{kEnter}, 0, 1}, {{kEsc}, 27, 1}, {{'a', 0x4800, kEnter}, 0, 3}};
  for (const Row& r : rows) {
    answer_with(r.keys);
    int beeps = headless_beeps();
    EXPECT_EQ(prn_ready_prompt(), r.result);
    ASSERT_EQ(g_screens.size(), r.waits);
    // The click, plus the error tune for each refused key.
    EXPECT_GT(headless_beeps() - beeps, static_cast<int>(r.waits) - 1);
    const std::string& s = g_screens[0];
    EXPECT_NE(s.find("Please Ready Your Printer .."), std::string::npos);
    EXPECT_NE(s.find("├─────────────────────────────────────┤"), std::string::npos);
    EXPECT_NE(s.find("<ESC> to Abort    <ENTER> continue"), std::string::npos);
    EXPECT_EQ(headless_screen_dump().find("Please Ready"), std::string::npos);
  }
  // Placed at column 30, row 2: the text centred in row 1 of the box.
  answer_with({kEnter});
  headless_set_starved_hook([] {
    g_screens.push_back(headless_row_text(3));
    g_cells.push_back(headless_cell(36, 3));
    return kEnter;
  });
  prn_ready_prompt();
  EXPECT_EQ(g_screens[0].substr(36, 28), "Please Ready Your Printer ..");
  EXPECT_EQ(g_cells[0] >> 8, 0xB0);  // black on light cyan
}

TEST_F(PrnTest, AbortKey) {
  EXPECT_EQ(prn_check_abort(), 0);  // no key waiting
  headless_push_text("x");
  headless_push_key(0x4800);
  EXPECT_EQ(prn_check_abort(), 0);
  EXPECT_EQ(prn_check_abort(), 0);
  EXPECT_EQ(headless_keys_left(), 0);  // both consumed
  EXPECT_EQ(plat_prn_captured(), "");
  prn_line_no = 12;
  headless_push_key(kEsc);
  EXPECT_EQ(prn_check_abort(), -1);
  EXPECT_EQ(plat_prn_captured(), std::string("-Aborted by user-") + bytes({0, 12}));
  EXPECT_EQ(prn_line_no, 1);
  EXPECT_EQ(prn_page_no, 2);
}

TEST_F(PrnTest, CounterLineSpins) {
  ASSERT_GE(prn_create_status_window(), 1);
  ASSERT_EQ(prn_show_status_window(), 0);
  // Framed, shadow bottom-left: row 1 of the window is screen row 5.
  EXPECT_NE(headless_row_text(5).find("Record(s) printed"), std::string::npos);
  EXPECT_NE(headless_row_text(7).find("<ESC> to Abort"), std::string::npos);
  const char spin[] = {'\\', '|', '/', '-', '\\'};
  for (int i = 0; i < 5; ++i) {
    prn_show_count(i + 1);
    std::string expected = std::string("Record(s) printed [") + spin[i] + "]    " + std::to_string(i + 1);
    EXPECT_EQ(headless_row_text(5).substr(7, expected.size()), expected) << i;
  }
  prn_show_count(12345);
  EXPECT_NE(headless_row_text(5).find("] 12345"), std::string::npos);
  EXPECT_EQ(prn_hide_status_window(), 0);
  EXPECT_EQ(headless_row_text(5).find("Record(s)"), std::string::npos);
}

// ---- real sinks ------------------------------------------------------------------

TEST_F(PrnTest, FileSinkIsAppendedTo) {
  std::string path = dir_ + "/out.prn";
  std::ofstream(path) << "old";
  plat_prn_capture(false);
  plat_prn_set_sink(path);
  EXPECT_EQ(plat_prn_sink(), path);
  EXPECT_EQ(prn_puts("new"), 0);
  prn_end_job();
  EXPECT_EQ(prn_puts("!"), 0);  // a second job appends as well
  prn_end_job();
  EXPECT_EQ(read_file(path), std::string("oldnew") + bytes({0}) + "!" + bytes({0}));
}

TEST_F(PrnTest, DefaultSinkIsInTheStartDirectory) {
  plat_prn_set_sink("");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(plat_prn_sink(), std::string(cwd) + "/korvil.prn");
  plat_prn_set_sink("rel.prn");
  EXPECT_EQ(plat_prn_sink(), std::string(cwd) + "/rel.prn");
  plat_prn_set_sink("|lp -d raw");
  EXPECT_EQ(plat_prn_sink(), "|lp -d raw");
}

TEST_F(PrnTest, PipeSinkFeedsTheCommand) {
  std::string out = dir_ + "/piped";
  plat_prn_capture(false);
  plat_prn_set_sink("|cat > '" + out + "'");
  EXPECT_EQ(prn_puts("hello"), 0);
  EXPECT_EQ(prn_newline(), 0);
  prn_end_job();  // the command sees the end of its input and finishes
  EXPECT_EQ(read_file(out), std::string("hello") + bytes({0, 13, 10}));
}

TEST_F(PrnTest, ClosingAPipeTellsHowItsCommandEnded) {
  struct Case {
    const char* command;
    int failure;  // what plat_prn_close reports
  };
  const Case cases[] = {
      {"cat >/dev/null", 0},
      {"cat >/dev/null; exit 4", 4},
      {"cat >/dev/null; kill -9 $$", 128 + 9},
  };
  plat_prn_capture(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    plat_prn_set_sink(std::string("|") + c.command);
    EXPECT_EQ(prn_puts("job"), 0);
    EXPECT_EQ(plat_prn_close(), c.failure);
    EXPECT_EQ(plat_prn_close(), 0);  // told once: nothing is open any more
  }
}

TEST_F(PrnTest, SinkThatCannotOpenShowsNotReadyUntilItCan) {
  // A regular file where the directory should be: the open fails.
  std::string blocker = dir_ + "/spool";
  std::ofstream(blocker) << "x";
  static std::string s_blocker;
  s_blocker = blocker;
  plat_prn_capture(false);
  plat_prn_set_sink(blocker + "/job.prn");
  answer_with({});
  headless_set_starved_hook([] {
    g_screens.push_back(headless_screen_dump());
    if (g_screens.size() == 1) return kEnter;  // retried: still fails
    // The user mends it, then retries: the sink is opened again.
    unlink(s_blocker.c_str());
    mkdir(s_blocker.c_str(), 0755);
    return kEnter;
  });
  EXPECT_EQ(prn_puts("ok"), 0);
  EXPECT_EQ(g_screens.size(), 2u);
  EXPECT_NE(g_screens[0].find("Printer NOT READY .."), std::string::npos);
  prn_end_job();
  EXPECT_EQ(read_file(blocker + "/job.prn"), std::string("ok") + bytes({0}));
}

TEST_F(PrnTest, SinkThatCannotOpenAbortsOnEsc) {
  plat_prn_capture(false);
  plat_prn_set_sink(dir_ + "/missing/dir/job.prn");
  answer_with({kEsc});
  EXPECT_EQ(prn_wait_ready(), -1);
  EXPECT_EQ(g_screens.size(), 1u);
  EXPECT_EQ(plat_prn_status() & kPrnIoError, kPrnIoError);
}

TEST_F(PrnTest, DeadPipeReaderIsAnIoErrorNotACrash) {
  plat_prn_capture(false);
  plat_prn_set_sink("|exit 5");  // a command that reads nothing and fails
  answer_with({kEsc});
  int result = 0;
  for (int i = 0; i < 1000000 && result == 0; ++i) result = prn_putc('x');
  EXPECT_EQ(result, -1);
  EXPECT_EQ(g_screens.size(), 1u);
  EXPECT_NE(g_screens[0].find("Printer NOT READY .."), std::string::npos);
  // The user has been told already: ending the job adds no second complaint.
  EXPECT_EQ(plat_prn_close(), 0);
}

TEST_F(PrnTest, StuckPipeReaderTimesOut) {
  plat_prn_capture(false);
  plat_prn_set_timeout_ms(100);
  plat_prn_set_sink("|sleep 30");  // never reads its input
  int status = plat_prn_status();
  ASSERT_EQ(status, kPrnReady);
  for (int i = 0; i < 1000000 && status == kPrnReady; ++i) status = plat_prn_write('x');
  EXPECT_EQ(status & kPrnTimeOut, kPrnTimeOut);
  EXPECT_NE(plat_prn_status() & kPrnTimeOut, 0);  // reported once more
  plat_prn_close();  // ends the command after the time-out instead of hanging
}

// A full disk raises NOT READY at the write that fails: a device at the
// line end, and the bytes a job ends with, fewer than a block, at the job's
// end, where the user can still retry or give up.
TEST_F(PrnTest, FullDiskShowsNotReadyAtTheLineEndAndAtTheJobsEnd) {
  struct Case {
    const char* name;
    bool line;  // the job ends its line
  };
  for (const Case c : {Case{"a line", true}, Case{"bytes without a line end", false}}) {
    SCOPED_TRACE(c.name);
    g_screens.clear();
    plat_prn_capture(false);
    plat_prn_set_sink("/dev/full");
    answer_with({kEsc});
    EXPECT_EQ(prn_puts("abc"), 0);  // collected, not yet written
    EXPECT_TRUE(g_screens.empty());
    if (c.line) {
      EXPECT_EQ(prn_newline(), -1);
    }
    prn_end_job();
    ASSERT_EQ(g_screens.size(), 1u);
    EXPECT_NE(g_screens[0].find("Printer NOT READY .."), std::string::npos);
  }
}

// A file that stops taking bytes part way through a block (here its size
// limit, as a full disk does): NOT READY, and after Retry the bytes the
// failed write did not take go out first, so the file holds the whole job.
TEST_F(PrnTest, BytesAFailedWriteDidNotTakeGoOutAfterRetry) {
  const std::string path = dir_ + "/job.prn";
  std::string job;
  for (int i = 0; i < 30000; ++i) job += "LINE " + std::to_string(i) + "\r\n";
  ASSERT_GT(job.size(), 200000u);
  struct sigaction ign {}, old_action {};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ign, &old_action);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  static rlimit s_old;
  s_old = old_limit;
  rlimit small = old_limit;
  small.rlim_cur = 100000;
  setrlimit(RLIMIT_FSIZE, &small);
  plat_prn_capture(false);
  plat_prn_set_sink(path);
  answer_with({});
  headless_set_starved_hook([] {
    g_screens.push_back(headless_screen_dump());
    setrlimit(RLIMIT_FSIZE, &s_old);  // room again
    return kEnter;
  });
  for (char ch : job) ASSERT_EQ(prn_putc(static_cast<unsigned char>(ch)), 0);
  prn_end_job();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);
  ASSERT_EQ(g_screens.size(), 1u);
  EXPECT_NE(g_screens[0].find("Printer NOT READY .."), std::string::npos);
  EXPECT_EQ(read_file(path), job);
}

// A file gets its bytes in blocks, at the latest when the job ends; a
// device or a command, where someone watches a printer, each line as it
// is printed.
TEST_F(PrnTest, ADeviceGetsEachLineAsItIsPrintedAFileAtTheJobsEnd) {
  const std::string file = dir_ + "/job.prn", fifo = dir_ + "/printer";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  plat_prn_capture(false);
  plat_prn_set_sink(fifo);
  EXPECT_EQ(prn_puts("one"), 0);
  char buf[64];
  EXPECT_LT(read(reader, buf, sizeof buf), 1);  // the line is not done yet
  EXPECT_EQ(prn_newline(), 0);
  ASSERT_EQ(read(reader, buf, sizeof buf), 6);
  EXPECT_EQ(std::string(buf, 6), std::string("one") + bytes({0, 13, 10}));
  prn_end_job();
  close(reader);

  plat_prn_set_sink(file);
  EXPECT_EQ(prn_puts("two"), 0);
  EXPECT_EQ(prn_newline(), 0);
  EXPECT_EQ(read_file(file), "");
  prn_end_job();
  EXPECT_EQ(read_file(file), std::string("two") + bytes({0, 13, 10}));
}

}  // namespace
