// The sample payroll: realistic data for every table the settlement form
// reads, the same for the same seed on every machine.
//
// Example:
//   SampleSummary summary;
//   platform::Status st = fill_sample(*db, 500, 7, &summary);
//   if (!st.ok()) ... st.text() ...
//   std::cout << summary.describe();  // "LQE 500, LQD 5512, CPT 47, ..."
#ifndef HOST_PROG_SAMPLE_H_
#define HOST_PROG_SAMPLE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/driver.h"

namespace hostprog {

// Rows written per table, in the order the tables were filled.
struct SampleSummary {
  std::vector<std::pair<std::string, int64_t>> rows;

  // Rows written into one table (0 for a table not filled).
  int64_t count(std::string_view table) const;
  // "LQE 200, LQD 2153, ..."
  std::string describe() const;
};

// Writes `settlements` settlements with their detail lines, employees,
// subcontracts, work-site history and funds, and the master data they refer
// to (concepts, positions, motives, contractors, work sites, funds, the
// configuration variables), all in one transaction.
// REQUIRES: the schema exists (init_schema) and its tables are empty; no
// transaction open on db. Refuses a database that already holds data rather
// than mixing the sample into it. On failure nothing is written. `summary`
// may be null.
platform::Status fill_sample(platform::Connection& db, int settlements, uint64_t seed,
                             SampleSummary* summary);

}  // namespace hostprog

#endif  // HOST_PROG_SAMPLE_H_
