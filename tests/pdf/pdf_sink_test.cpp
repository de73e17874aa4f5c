// The pdf: printer sink end to end: options chosen on korvil's command line,
// jobs printed through the printer primitives and ended with prn_end_job
// become one PDF file each (numbered from the second on), drawn with the
// selected printer and label type; a directory that takes no file reads as a
// printer fault; and the korvil-pdf command.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>

#include "app/pdf_jobs.h"
#include "platform/options.h"
#include "platform/printer.h"
#include "print/pdf_draw.h"
#include "tests/pdf/pdf_fixture.h"
#include "tests/pdf/pdf_jobs.h"

namespace {

using pdf_test::shell_quoted;

int parse(std::vector<std::string> args, std::string* err = nullptr) {
  args.insert(args.begin(), "korvil");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int status = -1;
  testing::internal::CaptureStderr();
  const int go_on = plat_parse_options(static_cast<int>(args.size()), argv.data(), &status);
  const std::string e = testing::internal::GetCapturedStderr();
  if (err) *err = e;
  return go_on ? -1 : status;
}

class PdfSink : public pdf_test::TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    app_pdf_install();
    plat_prn_capture(false);
  }
  void TearDown() override {
    plat_prn_close();
    plat_prn_set_sink("");
    plat_prn_set_pdf_sheet("continuous");
    TempDir::TearDown();
  }
  bool exists(const std::string& name) { return std::ifstream(path(name)).good(); }
};

void print_labels(int count) {
  prn_line_no = 1;
  for (int i = 0; i < count; ++i) pdf_jobs::mailing_label(pdf_jobs::Disk{});
  prn_end_job();
}

TEST_F(PdfSink, EachJobIsOneFileDrawnWithTheSelectedPrinterAndLabelType) {
  ASSERT_EQ(parse({"--printer", "pdf:" + path("labels.pdf"), "--sheet=letter"}), -1);
  EXPECT_EQ(plat_prn_sink(), "pdf:" + path("labels.pdf"));
  prn_select(2, 0);
  print_labels(3);
  ASSERT_TRUE(exists("labels.pdf"));
  EXPECT_FALSE(exists("labels.pdf.part"));
  std::vector<pdf_test::Word> ws = pdf_test::words(path("labels.pdf"));
  ASSERT_FALSE(ws.empty());
  EXPECT_DOUBLE_EQ(ws[0].page_w, 612);  // on a letter sheet
  int titles = 0;
  for (const auto& w : ws) titles += w.text == "GAMES";
  EXPECT_EQ(titles, 3);

  // The second job: the 3.5-inch stock selected now, its own numbered file.
  prn_select(0, 1);
  pdf_jobs::label_35(pdf_jobs::Disk{}, {"A.TXT", "B.TXT"});
  prn_end_job();
  ASSERT_TRUE(exists("labels-2.pdf"));
  ws = pdf_test::words(path("labels-2.pdf"));
  ASSERT_NE(pdf_test::find(ws, "B.TXT"), nullptr);
  EXPECT_EQ(pdf_test::page_count(path("labels-2.pdf")), 1);

  // A job that sent nothing makes no file; the next job is the third.
  prn_end_job();
  EXPECT_FALSE(exists("labels-3.pdf"));
  print_labels(1);
  EXPECT_TRUE(exists("labels-3.pdf"));
}

TEST_F(PdfSink, ADirectoryThatTakesNoFileIsAPrinterFault) {
  plat_prn_set_sink("pdf:" + path("missing/labels.pdf"));
  EXPECT_NE(plat_prn_status() & kPrnFaultBits, 0);
  EXPECT_NE(plat_prn_write('X') & kPrnFaultBits, 0);
  // Once the directory is there the printer is ready again.
  ASSERT_EQ(std::system(("mkdir " + shell_quoted(path("missing"))).c_str()), 0);
  // The failed write is reported once, as on every sink; asked again, the
  // printer is ready.
  EXPECT_NE(plat_prn_status() & kPrnFaultBits, 0);
  EXPECT_EQ(plat_prn_status(), kPrnReady);
  EXPECT_EQ(plat_prn_write('X'), kPrnReady);
  plat_prn_close();
  EXPECT_TRUE(exists("missing/labels.pdf"));
}

TEST_F(PdfSink, ADrawingLibraryThatCannotBeOpenedIsAPrinterFault) {
  plat_prn_set_sink("pdf:" + path("labels.pdf"));
  pdf_library_missing_for_test(true);
  EXPECT_NE(plat_prn_write('X') & kPrnFaultBits, 0);
  EXPECT_NE(plat_prn_status() & kPrnFaultBits, 0);  // told, not lost
  plat_prn_close();
  EXPECT_FALSE(exists("labels.pdf"));
  // Once the library opens, jobs are drawn again.
  pdf_library_missing_for_test(false);
  EXPECT_EQ(plat_prn_write('X'), kPrnReady);
  plat_prn_close();
  EXPECT_TRUE(exists("labels.pdf"));
}

TEST_F(PdfSink, AJobWhoseFileCannotBeWrittenAtItsEndIsReported) {
  ASSERT_EQ(std::system(("mkdir " + shell_quoted(path("gone"))).c_str()), 0);
  plat_prn_set_sink("pdf:" + path("gone/labels.pdf"));
  prn_select(0, 0);
  ASSERT_EQ(plat_prn_status(), kPrnReady);
  ASSERT_EQ(plat_prn_write('X'), kPrnReady);
  ASSERT_EQ(std::system(("rmdir " + shell_quoted(path("gone"))).c_str()), 0);
  // Without the screen the message goes to standard error.
  testing::internal::CaptureStderr();
  prn_end_job();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("korvil: cannot write " + path("gone/labels.pdf")), std::string::npos) << err;
}

TEST(PdfSinkOptions, BadSheetsAndAnEmptyPdfPathAreRefused) {
  std::string err;
  EXPECT_EQ(parse({"--sheet", "a5"}, &err), 2);
  EXPECT_NE(err.find("bad sheet 'a5' for --sheet"), std::string::npos) << err;
  EXPECT_EQ(parse({"--printer", "pdf:"}, &err), 2);
  EXPECT_NE(err.find("needs a file"), std::string::npos) << err;
  EXPECT_EQ(parse({"--sheet"}, &err), 2);
  EXPECT_EQ(plat_prn_pdf_sheet(), "continuous");
}

TEST(PdfSinkPaths, LaterJobsGetTheirNumberBeforeTheExtension) {
  const struct {
    const char* path;
    int job;
    const char* want;
  } rows[] = {
      {"/tmp/out.pdf", 1, "/tmp/out.pdf"},       {"/tmp/out.pdf", 2, "/tmp/out-2.pdf"},
      {"/tmp/out.v1.pdf", 12, "/tmp/out.v1-12.pdf"}, {"/tmp/out", 3, "/tmp/out-3"},
      {"/tmp/dir.d/out", 2, "/tmp/dir.d/out-2"}, {"/tmp/.pdf", 2, "/tmp/.pdf-2"},
  };
  for (const auto& r : rows) EXPECT_EQ(plat_prn_pdf_path(r.path, r.job), r.want) << r.path << " " << r.job;
}

class KorvilPdf : public pdf_test::TempDir {
 protected:
  // Runs korvil-pdf with args; its exit status, standard output and error.
  int run(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
    const std::string cmd = std::string(KORVIL_BINARY_DIR) + "/tools/korvil-pdf " + args + " >" +
                            shell_quoted(path("out.txt")) + " 2>" + shell_quoted(path("err.txt"));
    const int status = std::system(cmd.c_str());
    auto slurp = [](const std::string& p) {
      std::ifstream in(p);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    if (out) *out = slurp(path("out.txt"));
    if (err) *err = slurp(path("err.txt"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(KorvilPdf, ConvertsASavedStreamAndRefusesBadArguments) {
  pdf_jobs::begin(1, 1);
  pdf_jobs::label_35(pdf_jobs::Disk{}, {"ONE.TXT"});
  pdf_jobs::label_35(pdf_jobs::Disk{}, {"TWO.TXT"});
  {
    std::ofstream(path("korvil.prn"), std::ios::binary) << pdf_jobs::end() << "\x07";
  }
  const std::string in = shell_quoted(path("korvil.prn")), pdf = shell_quoted(path("labels.pdf"));
  std::string out, err;
  EXPECT_EQ(run(in + " " + pdf + " --printer 1 --stock 3.5 --sheet a4", &out, &err), 0) << err;
  EXPECT_EQ(out, path("labels.pdf") + ": 1 page, 2 label(s) (3.5 stock), 1 unknown byte(s) skipped\n");
  const auto ws = pdf_test::words(path("labels.pdf"));
  ASSERT_NE(pdf_test::find(ws, "TWO.TXT"), nullptr);
  EXPECT_NEAR(ws[0].page_w, 595.28, 0.01);
  // Standard input, report pages asked for, and read as printer 0: the
  // Brother's one-byte condensed codes SI and DC2 mean nothing to it.
  EXPECT_EQ(run("- " + pdf + " --stock=report < " + in, &out, &err), 0) << err;
  EXPECT_EQ(out, path("labels.pdf") + ": 1 page, 1 report page(s), 5 unknown byte(s) skipped\n");

  EXPECT_EQ(run("--help", &out), 0);
  EXPECT_EQ(out.rfind("Usage: korvil-pdf IN OUT.pdf", 0), 0u);
  // A wrong command line points to --help; a file that cannot be read or
  // written gets the system's reason instead.
  const struct {
    std::string args;
    std::string message;
    bool usage;
  } bad[] = {
      {"", "expected an input file and an output file", true},
      {in, "expected an input file and an output file", true},
      {in + " " + pdf + " extra", "unexpected argument 'extra'", true},
      {in + " " + pdf + " --printer 4", "bad printer '4'", true},
      {in + " " + pdf + " --printer", "option '--printer' needs a value", true},
      {in + " " + pdf + " --stock label", "bad stock 'label'", true},
      {in + " " + pdf + " --sheet A5", "bad sheet 'A5'", true},
      {in + " " + pdf + " --colour", "unknown option '--colour'", true},
      {shell_quoted(path("none.prn")) + " " + pdf,
       "cannot read " + path("none.prn") + ": No such file or directory\n", false},
      {in + " " + shell_quoted(path("no/dir/x.pdf")),
       "cannot write " + path("no/dir/x.pdf") + ": No such file or directory\n", false},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.args);
    EXPECT_EQ(run(b.args, &out, &err), 2);
    EXPECT_NE(err.find(b.message), std::string::npos) << err;
    EXPECT_EQ(err.find("Try 'korvil-pdf --help'") != std::string::npos, b.usage) << err;
  }
}

}  // namespace
