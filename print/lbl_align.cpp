// The alignment test: rows of X's the size of the selected label stock, so
// the user can line the labels up in the printer.
#include <string>

#include "print/lbl.h"
#include "print/lbl_out.h"

namespace {

struct Pattern {
  int lines;
  int width;
};
// By label_type: mailing, 3.5-inch, 5-1/4-inch.
constexpr Pattern kPatterns[] = {{5, 34}, {17, 26}, {8, 47}};

}  // namespace

int lbl_alignment_test() {
  const Pattern& p = kPatterns[(label_type >= 0 && label_type <= 2) ? label_type : 0];
  const std::string xs(static_cast<size_t>(p.width), 'X');
  lbl::begin();
  lbl::send(ActivePrinter.reset);
  for (int i = 0; i < p.lines; ++i) {
    lbl::send(xs.c_str());
    // The pattern never reaches the end of a page: no form feed in it.
    prn_line_no = 0;
    prn_page_no = 0;
    lbl::newline();
  }
  lbl::newline();
  const int r = lbl::send(ActivePrinter.reset);
  prn_end_job();
  return r;
}
