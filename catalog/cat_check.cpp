// Comparing a checked database with the catalogue's schema.
#include "catalog/cat_check.h"

#include <cctype>

#include "catalog/cat_schema.h"

namespace {

// Turns a database check's report into one message per difference from the catalogue, the field
// list first and then each defined index, with one case-blind comparison for both; indexes the
// catalogue does not define pass without a line.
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

}  // namespace

std::vector<std::string> cat_check_schema(const DbCheckReport& r) {
  std::vector<std::string> out;
  if (r.field_count == 0 && r.indexes.empty()) return out;
  // The count is tested first so that the loop cannot index cat_field_names past its end. Order
  // matters as well as spelling.
  bool fields_ok = r.field_names.size() == static_cast<size_t>(kCatFieldCount);
  for (size_t i = 0; fields_ok && i < r.field_names.size(); ++i)
    fields_ok = same_name(r.field_names[i], cat_field_names[i]);
  if (!fields_ok)
    out.push_back("fields are " + join(r.field_names) + "; the catalogue's are " + join(cat_field_names));
  for (const CatIndexDef& def : cat_index_defs) {
    const DbCheckIndex* found = nullptr;
    for (const DbCheckIndex& ix : r.indexes)
      if (same_name(ix.name, def.name)) found = &ix;
    if (!found) {
      out.push_back(std::string("index ") + def.name + " is missing");
      continue;
    }
    bool same = true;
    size_t n = 0;
    // n runs to the end of def.fields even after a mismatch, because the size test below needs the
    // full count: two keys defined and three found leave n at 2, which is reported.
    for (; def.fields[n]; ++n) same = same && n < found->fields.size() && same_name(found->fields[n], def.fields[n]);
    if (!same || n != found->fields.size())
      out.push_back(std::string("index ") + def.name + " has the key fields " + join(found->fields) +
                    "; the catalogue's are " + join(def.fields));
  }
  return out;
}
