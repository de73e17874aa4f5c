// korvil-export [--format csv|json] [--order INDEX] [--deep | --images]
// [--data DIR]: writes every record of the catalogue to standard output, in
// file order or in the order of one of its indexes (or, with --deep and
// --images, the deep entries or the image entries of the companion database
// in disk and tray order): CSV with the 27 field names as its header (RFC 4180
// quoting, CRLF line ends) or JSON Lines (one object a record). Text is
// turned from the catalogue's code page into UTF-8. Read-only; one record is
// in memory at a time.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/cli_catalog.h"
#include "tools/cli_deep.h"
#include "tools/cli_options.h"

namespace {

const char kUsage[] =
    "usage: korvil-export [--format csv|json] [--order INDEX] [--deep | --images] [--data DIR]\n"
    "Writes every record of the catalogue to standard output: CSV with a header\n"
    "of the 27 field names (the default) or JSON Lines. --order walks an index\n"
    "(Idex1 ... Idex8) instead of the file order. --deep writes the files found\n"
    "below the root and inside archives instead, --images the diskette images\n"
    "with their SHA-256 (both from KORVILX.DB). The catalogue is the one in DIR,\n"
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

// Writes one line: false when standard output does not take it (told at
// the end of the output).
bool emit(const std::string& line) { return cli_print(line); }

// The exit status after a walk of what (the walk's last result r, the
// damaged records left out), from rc.
int walk_status(int r, long damaged, const char* what, int rc) {
  if (r == kDbFail) {
    std::fprintf(stderr, "korvil-export: reading the %s failed: %s\n", what, cli_db_error().c_str());
    rc = kCliExitError;
  }
  if (damaged) {
    std::fprintf(stderr, "korvil-export: %ld damaged record(s) of the %s left out\n", damaged, what);
    rc = kCliExitError;
  }
  return rc;
}

// The companion's fields as the export names them, with the field each
// comes from.
struct DeepColumn {
  const char* name;
  int field;
};
constexpr DeepColumn kDeepColumns[] = {
    {"disk", kDeepDiskno}, {"tray", kDeepDisktray}, {"path", kDeepPath},   {"name", kDeepName},
    {"type", kDeepType},   {"size", kDeepSize},     {"date", kDeepDate},   {"time", kDeepTime},
    {"attributes", kDeepAttrib}, {"compressed_size", kDeepCsize}, {"note", kDeepNote},
};
constexpr DeepColumn kImageColumns[] = {
    {"disk", kDeepDiskno}, {"tray", kDeepDisktray}, {"path", kDeepPath}, {"size", kDeepSize}, {"sha256", kDeepSha256},
};

template <size_t N>
std::string deep_line(const DeepColumn (&cols)[N], const DeepRecord* rec, bool csv) {
  std::string line;
  if (!csv) line += '{';
  for (size_t i = 0; i < N; ++i) {
    if (i) line += ',';
    // The paths of images are Linux names; the rest is the diskette's text.
    const std::string v = !rec ? cols[i].name
                          : rec->is_image() && cols[i].field == kDeepPath ? (*rec)[cols[i].field]
                                                                           : cli_utf8((*rec)[cols[i].field].c_str());
    if (csv) {
      csv_field(&line, v);
    } else {
      json_string(&line, cols[i].name);
      line += ':';
      json_string(&line, v);
    }
  }
  return line + (csv ? "\r\n" : "}\n");
}

// --deep and --images: the companion's records of one kind in Xdex1 order.
int export_deep(CliCatalog* c, bool images, bool csv) {
  DeepDb deep;
  const int open = cli_deep_open(c, kDeepRead, &deep);
  if (open < 0) return kCliExitError;
  if (csv) {
    emit(images ? deep_line(kImageColumns, nullptr, true) : deep_line(kDeepColumns, nullptr, true));
  }
  if (open == 0) return kCliExitOk;
  int rc = kCliExitOk;
  long damaged = 0;
  DeepRecord rec;
  int r = idx_first(deep.db, deep.by_disk);
  for (; r == kDbOk; r = idx_next(deep.db, deep.by_disk)) {
    if (!deep_read(&deep, deep.by_disk, &rec)) {
      ++damaged;
      continue;
    }
    if (rec.is_image() != images) continue;
    if (!emit(images ? deep_line(kImageColumns, &rec, csv) : deep_line(kDeepColumns, &rec, csv))) {
      rc = kCliExitError;
      break;
    }
  }
  rc = walk_status(r, damaged, "deep catalogue", rc);
  if (cli_end_output(*c) != kCliExitOk) rc = kCliExitError;
  if (deep_close(&deep) != 0 && rc == kCliExitOk) rc = kCliExitError;
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  std::string format = "csv", order, data;
  std::vector<std::string> operands;
  bool help = false, deep = false, images = false;
  bool bad = !cli_parse_options(argc, argv, "korvil-export",
                                {{"format", &format},
                                 {"order", &order},
                                 {"data", &data},
                                 {"deep", nullptr, &deep},
                                 {"images", nullptr, &images}},
                                &operands, &help);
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
  if (!bad && deep + images + !order.empty() > 1) {
    std::fprintf(stderr, "korvil-export: --deep, --images and --order go one at a time\n");
    bad = true;
  }
  if (bad) {
    std::fputs(kUsage, stderr);
    return kCliExitError;
  }

  CliCatalog c;
  c.prog = "korvil-export";
  if (int rc = cli_open(&c, data, false); rc != kCliExitOk) return rc;
  if (deep || images) {
    int rc = export_deep(&c, images, format == "csv");
    if (std::fflush(stdout) != 0 && rc == kCliExitOk) rc = kCliExitError;
    if (cli_close(&c) != kCliExitOk && rc == kCliExitOk) rc = kCliExitError;
    return rc;
  }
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
