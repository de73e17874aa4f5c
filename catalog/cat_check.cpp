// Comparing a checked database with the catalogue's schema.
#include "catalog/cat_check.h"

#include <cctype>

#include "catalog/cat_schema.h"
#include "catalog/deep_db.h"

namespace {

// Both names are walked in step and must end together, so "SIZE" against "SIZES" passes the loop
// and fails the last test. The unsigned char casts keep tolower defined for bytes above 127.
bool same_name(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && !b[i];
}

std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : ", ") + x;
  return s.empty() ? "(none)" : s;
}

std::string join(const char* const* v) {
  std::vector<std::string> s;
  for (; *v; ++v) s.emplace_back(*v);
  return join(s);
}

// The differences between a checked database and one schema: its fields
// (null-terminated) and its indexes; what names the schema in the lines.
template <typename Def, size_t N>
std::vector<std::string> check_schema(const DbCheckReport& r, const char* const* field_names, const Def (&defs)[N],
                                      const std::string& what) {
  std::vector<std::string> out;
  // Without this exit, a report with nothing read would list the fields as different and each
  // schema index as missing.
  if (r.field_count == 0 && r.indexes.empty()) return out;
  size_t count = 0;
  while (field_names[count]) ++count;
  // Order counts as well as names. A wrong count skips the loop below, so neither list is read
  // past its end.
  bool fields_ok = r.field_names.size() == count;
  for (size_t i = 0; fields_ok && i < r.field_names.size(); ++i)
    fields_ok = same_name(r.field_names[i], field_names[i]);
  if (!fields_ok)
    out.push_back("fields are " + join(r.field_names) + "; " + what + "'s are " + join(field_names));
  // The walk follows the schema's indexes, so an index that only the report has gives no line.
  for (const Def& def : defs) {
    const DbCheckIndex* found = nullptr;
    for (const DbCheckIndex& ix : r.indexes)
      if (same_name(ix.name, def.name)) found = &ix;
    if (!found) {
      out.push_back(std::string("index ") + def.name + " is missing");
      continue;
    }
    bool same = true;
    size_t n = 0;
    // n runs to the end of the schema's keys even after a mismatch, because the next test needs
    // their count: 2 schema keys against 3 found leave same true, but n = 2 differs from 3.
    for (; def.fields[n]; ++n) same = same && n < found->fields.size() && same_name(found->fields[n], def.fields[n]);
    if (!same || n != found->fields.size())
      out.push_back(std::string("index ") + def.name + " has the key fields " + join(found->fields) + "; " + what +
                    "'s are " + join(def.fields));
  }
  return out;
}

}  // namespace

std::vector<std::string> cat_check_schema(const DbCheckReport& r) {
  return check_schema(r, cat_field_names, cat_index_defs, "the catalogue");
}

std::vector<std::string> cat_check_deep_schema(const DbCheckReport& r) {
  return check_schema(r, deep_field_names, deep_index_defs, "the deep catalogue");
}

// Only field names and their order decide; indexes are left to cat_check_deep_schema.
bool cat_is_deep_schema(const DbCheckReport& r) {
  if (r.field_names.size() != static_cast<size_t>(kDeepFieldCount)) return false;
  for (int i = 0; i < kDeepFieldCount; ++i)
    if (!same_name(r.field_names[static_cast<size_t>(i)], deep_field_names[i])) return false;
  return true;
}
