// Reading rendered PDF files back for the PDF tests: poppler-utils'
// pdftotext in layout mode (fixed pitch of 10 per inch) and its word boxes,
// and pdfinfo's page count and size. Each test gets its own directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace pdf_test {

// Standard output of a shell command.
inline std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

inline std::string shell_quoted(const std::string& s) { return "'" + s + "'"; }

// The text of page (1 first) in fixed-pitch layout: one string per line,
// trailing blanks removed, blank lines kept.
inline std::vector<std::string> layout_lines(const std::string& pdf, int page) {
  const std::string text = run("pdftotext -layout -fixed 7.2 -f " + std::to_string(page) + " -l " +
                               std::to_string(page) + " " + shell_quoted(pdf) + " -");
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '\f') line.erase(0, 1);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Number of pages (pdftotext separates them with form feeds).
inline int page_count(const std::string& pdf) {
  const std::string info = run("pdfinfo " + shell_quoted(pdf) + " 2>/dev/null");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The number in name="..." of an element's line, 0 when it has none.
inline double attribute(const std::string& line, const std::string& name) {
  const size_t at = line.find(name + "=\"");
  return at == std::string::npos ? 0 : std::atof(line.c_str() + at + name.size() + 2);
}

struct Word {
  std::string text;
  int page;                 // 1 first
  double x0, y0, x1, y1;    // points from the page's top left corner
  double page_w, page_h;
};

inline std::vector<Word> words(const std::string& pdf) {
  const std::string html = run("pdftotext -bbox " + shell_quoted(pdf) + " -");
  std::vector<Word> out;
  int page = 0;
  double w = 0, h = 0;
  std::istringstream in(html);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("<page ") != std::string::npos) {
      ++page;
      w = attribute(line, "width");
      h = attribute(line, "height");
    } else if (line.find("<word ") != std::string::npos) {
      const size_t open = line.find('>') + 1, close = line.find("</word>");
      std::string text = line.substr(open, close - open);
      for (auto [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
        for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
      out.push_back(Word{text, page, attribute(line, "xMin"), attribute(line, "yMin"), attribute(line, "xMax"),
                         attribute(line, "yMax"), w, h});
    }
  }
  return out;
}

// The first word with this text on page (0: any page), or null.
inline const Word* find(const std::vector<Word>& ws, const std::string& text, int page = 0) {
  for (const Word& w : ws)
    if (w.text == text && (page == 0 || w.page == page)) return &w;
  return nullptr;
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/korvil-pdf-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { ASSERT_EQ(std::system(("rm -rf " + shell_quoted(dir_)).c_str()), 0); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

}  // namespace pdf_test
