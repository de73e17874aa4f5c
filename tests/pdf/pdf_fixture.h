// Reading rendered PDF files back for the PDF tests: poppler-utils'
// pdftotext in layout mode (fixed pitch of 10 per inch) and its word boxes,
// and pdfinfo's page count and size. Each test gets its own directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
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
  std::smatch m;
  if (!std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)"))) return -1;
  return std::stoi(m[1]);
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
  static const std::regex kPage("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">");
  static const std::regex kWord(
      "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>");
  int page = 0;
  double w = 0, h = 0;
  std::istringstream in(html);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, kPage)) {
      ++page;
      w = std::stod(m[1]);
      h = std::stod(m[2]);
    } else if (std::regex_search(line, m, kWord)) {
      std::string text = m[5];
      for (auto [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
        for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
      out.push_back(Word{text, page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), w, h});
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
