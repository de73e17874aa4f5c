// Running a command of the build as a user runs it: in a directory, with
// its arguments quoted, standard output and standard error caught apart,
// and its exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../fatdrive/fat_image.h"

namespace cmd_test {

struct CmdRun {
  int status;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs build/tools/cmd with args in cwd; standard error goes through
// cwd/err.txt, standard output to out_to when given (else it is read).
inline CmdRun run_tool(const std::string& cwd, const std::string& cmd, const std::vector<std::string>& args,
                       const std::string& out_to = "") {
  std::string line =
      "cd " + fat_test::quote(cwd) + " && " + fat_test::quote(std::string(KORVIL_BINARY_DIR) + "/tools/" + cmd);
  for (const std::string& a : args) line += " " + fat_test::quote(a);
  if (!out_to.empty()) line += " >" + fat_test::quote(out_to);
  line += " 2>" + fat_test::quote(cwd + "/err.txt");
  CmdRun r{};
  FILE* p = popen(line.c_str(), "r");
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream e(cwd + "/err.txt");
  r.err.assign(std::istreambuf_iterator<char>(e), {});
  return r;
}

}  // namespace cmd_test
