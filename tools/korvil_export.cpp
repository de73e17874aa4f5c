// korvil-export [--format csv|json] [--order INDEX] [--data DIR]: writes every
// record of the catalogue to standard output, in file order or in the order
// of one of its indexes: CSV with the 27 field names as its header (RFC 4180
// quoting, CRLF line ends) or JSON Lines (one object a record). Text is
// turned from the catalogue's code page into UTF-8. Read-only; one record is
// in memory at a time.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/cli_catalog.h"
#include "tools/cli_options.h"

namespace {

const char kUsage[] =
    "usage: korvil-export [--format csv|json] [--order INDEX] [--data DIR]\n"
    "Writes every record of the catalogue to standard output: CSV with a header\n"
    "of the 27 field names (the default) or JSON Lines. --order walks an index\n"
    "(Idex1 ... Idex8) instead of the file order. The catalogue is the one in DIR,\n"
    "else the one korvil.ini in the current directory names. Exit status: 0 done,\n"
    "2 error (a record that could not be read, output that could not be written).\n";

void csv_field(std::string* out, const std::string& v) {
  if (v.find_first_of(",\"\r\n") == std::string::npos) {
    *out += v;
    return;
  }
  *out += '"';
  for (char c : v) {
    if (c == '"') *out += '"';
    *out += c;
  }
  *out += '"';
}

void json_string(std::string* out, const std::string& v) {
  *out += '"';
  for (const char sc : v) {
    const auto c = static_cast<unsigned char>(sc);
    switch (c) {
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      case '\t': *out += "\\t"; break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          *out += esc;
        } else {
          *out += static_cast<char>(c);
        }
    }
  }
  *out += '"';
}

}  // namespace

int main(int argc, char** argv) {
  std::string format = "csv", order, data;
  std::vector<std::string> operands;
  bool help = false;
  bool bad = !cli_parse_options(argc, argv, "korvil-export",
                                {{"format", &format}, {"order", &order}, {"data", &data}}, &operands, &help);
  if (help) {
    std::fputs(kUsage, stdout);
    return kCliExitOk;
  }
  if (!bad && !operands.empty()) {
    std::fprintf(stderr, "korvil-export: unknown argument '%s'\n", operands[0].c_str());
    bad = true;
  }
  if (!bad && format != "csv" && format != "json") {
    std::fprintf(stderr, "korvil-export: unknown format '%s' (csv or json)\n", format.c_str());
    bad = true;
  }
  if (bad) {
    std::fputs(kUsage, stderr);
    return kCliExitError;
  }

  CliCatalog c;
  c.prog = "korvil-export";
  if (int rc = cli_open(&c, data, false); rc != kCliExitOk) return rc;
  IndexHandle* idx = idx_lookup(c.db, order.empty() ? kPhysicalIndexName : order.c_str());
  if (!idx) {
    std::fprintf(stderr, "korvil-export: the catalogue has no index '%s'\n", order.c_str());
    cli_close(&c);
    return kCliExitError;
  }
  const bool csv = format == "csv";
  std::string line;
  if (csv) {
    for (int f = 0; f < kCatFieldCount; ++f) {
      if (f) line += ',';
      line += cat_field_names[f];
    }
    line += "\r\n";
    cli_print(line);
  }
  int rc = kCliExitOk;
  CliWalk walk;
  int r = idx_first(c.db, idx);
  for (; r == kDbOk && cli_output_ok(); r = idx_next(c.db, idx)) {
    CatalogFields rec;
    if (!cli_load_at(&c, idx, &rec, &walk)) continue;
    line.clear();
    if (!csv) line += '{';
    for (int f = 0; f < kCatFieldCount; ++f) {
      const std::string v = cli_utf8(cat_field_of(&rec, f));
      if (csv) {
        if (f) line += ',';
        csv_field(&line, v);
      } else {
        if (f) line += ',';
        json_string(&line, cat_field_names[f]);
        line += ':';
        json_string(&line, v);
      }
    }
    line += csv ? "\r\n" : "}\n";
    cli_print(line);
  }
  if (r == kDbFail) {
    std::fprintf(stderr, "korvil-export: reading the catalogue failed: %s\n", cli_db_error().c_str());
    rc = kCliExitError;
  }
  if (cli_report_unreadable(c, walk)) rc = kCliExitError;
  if (cli_end_output(c) != kCliExitOk) rc = kCliExitError;
  if (cli_close(&c) != kCliExitOk) rc = kCliExitError;
  return rc;
}
