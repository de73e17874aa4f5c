// Shared by the journal tests: a catalogue (the program's 27 fields and 11
// indexes) of small header records, a fixed workload of adds, updates and
// deletes with a model of the records each successful call leaves, and the
// check that a database on disk holds exactly those records, opens with its
// 11 indexes and passes the integrity check.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "catalog/cat_check.h"
#include "catalog/cat_schema.h"
#include "db/db.h"
#include "db/db_check.h"
#include "platform/file_ops.h"

// A record: 27 field values. Records of this workload are header records
// told apart by (diskno, disktray).
using Record = std::vector<std::string>;
using Model = std::map<std::string, Record>;  // "diskno/disktray" -> record

inline std::string record_key(const Record& r) { return r[0] + "/" + r[1]; }

// The header record of disk d with variant v (v changes the title's length
// and the category, so updates move records and re-key several indexes).
inline Record disk_record(int d, int v) {
  Record r(kCatFieldCount);
  r[0] = std::to_string(d);
  r[1] = std::to_string(d % 7);
  r[2] = "Title " + std::to_string(d) + std::string(static_cast<size_t>((v * 7 + d) % 25), 'x');
  r[3] = "Cat" + std::to_string((d + v) % 5);
  r[4] = "Sub" + std::to_string((d * 3 + v) % 4);
  r[8] = "VOL" + std::to_string(d);
  r[9] = std::to_string(d * 2);
  r[11] = std::to_string(d * 1000 + v);
  r[22] = "12/2" + std::to_string(v % 10) + "/26";
  r[23] = v % 2 ? "a comment that makes the record longer than before" : "short";
  r[25] = "H";
  r[26] = v % 3 ? "D" : "S";
  return r;
}

inline std::vector<const char*> values_of(const Record&& r) = delete;
inline std::vector<const char*> values_of(const Record& r) {
  std::vector<const char*> v;
  for (const auto& s : r) v.push_back(s.c_str());
  v.push_back(nullptr);
  return v;
}

// Creates the catalogue name with records 1..count; 1 or -1.
inline int make_catalogue(const char* name, int count) {
  DbHandle* db = db_create(name, 0, cat_field_names);
  if (!db) return -1;
  for (const CatIndexDef& d : cat_index_defs)
    if (idx_create(db, d.name, d.fields) != 1) return -1;
  for (int i = 1; i <= count; ++i) {
    const Record r = disk_record(i, 0);
    auto v = values_of(r);
    if (db_add(db, nullptr, v.data()) != 1) return -1;
  }
  return db_close(db);
}

inline Model base_model(int count) {
  Model m;
  for (int i = 1; i <= count; ++i) m[record_key(disk_record(i, 0))] = disk_record(i, 0);
  return m;
}

// One call of the workload.
struct Step {
  enum Kind { kAdd, kUpdate, kDelete } kind;
  int disk, variant;
};

// A fixed history over a catalogue made with make_catalogue(name, 12).
inline const std::vector<Step>& workload_steps() {
  static const std::vector<Step> steps = {
      {Step::kAdd, 13, 0},    {Step::kUpdate, 3, 1}, {Step::kDelete, 5, 0}, {Step::kAdd, 14, 1},
      {Step::kUpdate, 13, 2}, {Step::kDelete, 1, 0}, {Step::kAdd, 15, 3},   {Step::kUpdate, 7, 3},
      {Step::kDelete, 12, 0}, {Step::kAdd, 5, 4},    {Step::kUpdate, 3, 2}, {Step::kDelete, 14, 0},
      {Step::kAdd, 16, 1},    {Step::kUpdate, 9, 5},
  };
  return steps;
}

// Runs one step on the open catalogue and applies it to the model when the
// call succeeded. Answers the engine call's result (an update or delete
// whose record cannot be found answers the find's result; an add of a disk
// on file answers 0).
inline int run_step(DbHandle* db, IndexHandle* idex1, const Step& s, Model* m) {
  Record r = disk_record(s.disk, s.variant);
  if (s.kind == Step::kAdd) {
    // As cataloguing does, a disk already on file is not added again (a
    // delete of it may have failed).
    if (m->count(record_key(r))) return 0;
    auto v = values_of(r);
    int rc = db_add(db, nullptr, v.data());
    if (rc == 1) (*m)[record_key(r)] = r;
    return rc;
  }
  const char* key[] = {r[0].c_str(), r[1].c_str(), "H", nullptr};
  int rc = idx_find(db, idex1, key);
  if (rc != 2) return rc;
  if (s.kind == Step::kUpdate) {
    auto v = values_of(r);
    rc = db_update(db, idex1, v.data());
    if (rc == 1) (*m)[record_key(r)] = r;
  } else {
    rc = db_delete(db, idex1);
    if (rc == 1) m->erase(record_key(r));
  }
  return rc;
}

// Every record of an open database, in file order.
inline Model read_all(DbHandle* db) {
  Model m;
  IndexHandle* phys = idx_lookup(db, kPhysicalIndexName);
  if (!phys) return m;
  char buf[1024];
  char* f[kCatFieldCount + 1];
  for (int r = idx_first(db, phys); r == 1; r = idx_next(db, phys)) {
    if (db_read(db, phys, f, buf, sizeof buf) != 1) break;
    Record rec;
    for (int i = 0; i < kCatFieldCount; ++i) rec.push_back(f[i] ? f[i] : "<null>");
    std::string k = record_key(rec);
    while (m.count(k)) k += "+";  // a second record of one disk
    m[k] = rec;
  }
  return m;
}

// Opens name with the engine (playing back any journal), expects the 11
// catalogue indexes, every index holding one entry per record of want and
// the records equal to want; then checks the closed files. Empty when all
// holds, else what differs. The engine must be started.
inline std::string verify_catalogue(const char* name, const Model& want) {
  std::string out;
  DbHandle* db = db_open(name);
  if (!db) return "does not open: " + std::string(db_error_text(db_errno));
  if (db_errno != 0) out += "opens with error " + std::to_string(db_errno) + "\n";
  for (const CatIndexDef& d : cat_index_defs) {
    IndexHandle* ix = idx_lookup(db, d.name);
    if (!ix) {
      out += std::string("no index ") + d.name + "\n";
      continue;
    }
    size_t n = 0;
    for (int r = idx_first(db, ix); r == 1; r = idx_next(db, ix)) ++n;
    if (n != want.size()) out += std::string(d.name) + " has " + std::to_string(n) + " entries\n";
  }
  Model got = read_all(db);
  if (got != want) {
    out += "records differ:";
    for (const auto& [k, r] : want)
      if (!got.count(k)) out += " missing " + k;
      else if (got.at(k) != r) {
        out += " changed " + k;
        for (size_t i = 0; i < r.size(); ++i)
          if (got.at(k)[i] != r[i]) out += " (field " + std::to_string(i) + " '" + got.at(k)[i] + "' not '" + r[i] + "')";
      }
    for (const auto& [k, r] : got)
      if (!want.count(k)) out += " extra " + k;
    out += "\n";
  }
  if (db_close(db) != 1) out += "close fails\n";
  DbCheckReport rep;
  if (db_check(name, &rep) != 0) out += db_check_format(rep);
  for (const std::string& p : cat_check_schema(rep)) out += p + "\n";
  return out;
}
