/*
 * Fills an empty payroll database with made-up data in one transaction. fill_sample checks that
 * the catalogue's tables are empty, then write_all sends the master data, the employees and the
 * settlements through one Writers object. No list of employees is kept between these steps:
 * make_employee builds the same employee again from the seed and the employee's number whenever
 * one is needed. Failures stay in the writers' statuses, which write_all looks at before each
 * employee and settlement and after the final flush. The row counts reach the SampleSummary only
 * once the commit has succeeded.
 */
#include "host/prog_sample.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "host/catalogue.h"
#include "host/prog_sample_amounts.h"
#include "host/prog_sample_data.h"
#include "host/prog_sample_random.h"
#include "host/prog_sample_writer.h"
#include "platform/day.h"

namespace hostprog {
namespace {

using platform::Value;
namespace data = sample_data;
using Writer = SampleWriter;

// Separate streams keep the kinds of draws apart: an extra draw in write_settlement leaves the
// employees as they were. Changing a number here changes the sample that a seed gives.
enum Stream : uint64_t { kEmployeeStream = 1, kSettlementStream = 2, kSubcontractStream = 3 };

Value T(std::string s) { return Value(std::move(s)); }
Value I(int64_t n) { return Value(n); }
Value D(double x) { return Value(x); }

// Pads on the left and never cuts: pad(7, 5) is "00007", while pad(123456, 5) stays "123456". It
// needs n >= 0, since the zeros would go before a minus sign.
std::string pad(int64_t n, size_t width) {
  std::string s = std::to_string(n);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

// The legal minimum monthly salary of each year from 2015.
constexpr double kMinimumSalary[] = {644350, 689455,  737717,  781242,  828116, 877803,
                                     908526, 1000000, 1160000, 1300000, 1423500};

// The first settlements show, whatever the seed, what the form must print
// well: CNS 1 a high earner with more than 40 million pesos to pay, for the
// contractor with the longest name; CNS 2 and 3 two employees who retired on
// the same day, one after the other (a work site closing). All three are
// selected by a "Global" run and every one of their lines is accepted.
constexpr int64_t kShowcases = 3;
// Serves as the index of both a settlement and an employee. The two agree because write_settlement
// gives settlement s to employee s while s < employees.
constexpr int64_t kHighEarner = 0;
constexpr double kHighSalary = 45'678'915;
// An index into data::contractors(), so that list must keep the contractor with the longest name
// at this place.
constexpr int kLongestNamedContractor = 6;

int32_t shared_retirement() { return platform::day_from_ymd(2024, 6, 28); }

struct Employee {
  std::string CODIGO, NOMBRE1, NOMBRE2, OFICIO, REL_SINDICAL, DOCTO_IDENT;
  bool in_emp = true;    // false: the settlements name a code that EMP does not hold
  int subcontracts = 0;  // SBCT rows under the employee's document
  int contractor = 0;    // where the employee usually works
  int site = 0;
  std::vector<std::string> funds;  // FEM rows, in the order written
};

// Depends on seed and e alone, so write_employee and write_settlement get the same person from
// separate calls. The order of the draws is part of the result: a draw added or moved changes the
// later ones of every employee.
Employee make_employee(uint64_t seed, int64_t e) {
  SampleRng r(seed, kEmployeeStream, static_cast<uint64_t>(e));
  Employee emp;
  // Each form is built from e and the forms begin differently, so two employees cannot share a
  // code. Employee 4 becomes 1004, E00005, T-5 or OP0000005.
  switch (r.below(4)) {
    case 0:
      emp.CODIGO = std::to_string(1000 + e);
      break;
    case 1:
      emp.CODIGO = "E" + pad(e + 1, 5);
      break;
    case 2:
      emp.CODIGO = "T-" + std::to_string(e + 1);
      break;
    default:
      emp.CODIGO = "OP" + pad(e + 1, 7);
      break;
  }
  // Each employee has a block of 97 numbers to draw from, so documents cannot collide: employee 2
  // gets one from 10000194 to 10000290.
  emp.DOCTO_IDENT = std::to_string(10'000'000 + e * 97 + r.below(97));
  int64_t form = r.below(100);
  if (form < 25) {
    emp.NOMBRE1 = r.pick(data::compound_first_names());
  } else {
    emp.NOMBRE1 = r.pick(data::first_names());
    if (form >= 80) {
      std::string second = r.pick(data::first_names());
      if (second != emp.NOMBRE1) emp.NOMBRE1 += " " + second;
    }
  }
  emp.NOMBRE2 = r.pick(data::surnames());
  if (r.chance(880)) emp.NOMBRE2 += std::string(" ") + r.pick(data::surnames());
  emp.OFICIO = r.chance(970) ? r.pick(data::positions()).OFICIO : "OF99";
  emp.REL_SINDICAL = r.pick(data::union_relations());
  emp.in_emp = !r.chance(12);
  int64_t sub = r.below(100);
  emp.subcontracts = sub < 13 ? 0 : sub < 95 ? 1 : 2;
  emp.contractor = static_cast<int>(r.below(static_cast<int64_t>(data::contractors().size())));
  emp.site = static_cast<int>(r.below(static_cast<int64_t>(data::sites().size())));
  // The showcases replace values already drawn instead of skipping the draws, so the funds below
  // come out the same either way.
  if (e < kShowcases) emp.in_emp = true;
  if (e == kHighEarner) {
    // No subcontract, so the contractor of the settlement's lines stands.
    emp.subcontracts = 0;
    emp.contractor = kLongestNamedContractor;
  }
  int64_t funds = r.below(100);
  int count = funds < 15 ? 0 : funds < 75 ? 1 : 2;
  // A fund drawn twice is drawn again, so an employee gets no duplicate FEM row. With a count of 2
  // the loop ends only if two different codes can be drawn.
  while (static_cast<int>(emp.funds.size()) < count) {
    std::string fund = r.chance(40) ? "99" : r.pick(data::funds()).FONDO;
    if (std::find(emp.funds.begin(), emp.funds.end(), fund) == emp.funds.end()) {
      emp.funds.push_back(fund);
    }
  }
  return emp;
}

// A work-site code as the payroll writes it: mostly the site's code, now and
// then its second code, a code no site has, or none.
std::string site_code(SampleRng& r, int site) {
  const data::Site& s = data::sites()[site];
  int64_t k = r.below(100);
  if (k < 76) return s.CDG_OBR;
  // A site with an empty second code gives its first one instead.
  if (k < 88) return *s.FAX_OBR ? s.FAX_OBR : s.CDG_OBR;
  if (k < 95) return "OB-9" + pad(r.below(100), 2);
  return "";
}

// A contractor identification as the detail lines carry it: mostly the
// contractor's, sometimes with a suffix after its 12 characters, unknown,
// or none.
std::string contractor_code(SampleRng& r, int contractor) {
  const char* id = data::contractors()[contractor].IDF_CTR;
  int64_t k = r.below(100);
  if (k < 88) return id;
  if (k < 92) {
    // Takes the first contractor in the list whose identification has 12 characters, whichever one
    // was asked for, and makes 15 characters of it. If none has that length, the unknown code
    // below is returned.
    for (const data::Contractor& c : data::contractors()) {
      if (std::strlen(c.IDF_CTR) == 12) return std::string(c.IDF_CTR) + "/01";
    }
  }
  if (k < 96) return "999999999-9";
  return "";
}

// One writer per table that the sample fills (every table but the trace
// rows), each writing the catalogue's columns of its table but the ones the
// database numbers, in the catalogue's order.
struct Writers {
  explicit Writers(platform::Connection& db)
      : CPT(db, nomdat::table_def("CPT")),
        OFI(db, nomdat::table_def("OFI")),
        MTR(db, nomdat::table_def("MTR")),
        CTT(db, nomdat::table_def("CTT")),
        OBR(db, nomdat::table_def("OBR")),
        FNC(db, nomdat::table_def("FNC")),
        VQX(db, nomdat::table_def("VQX")),
        EMP(db, nomdat::table_def("EMP")),
        SBCT(db, nomdat::table_def("SBCT")),
        FEM(db, nomdat::table_def("FEM")),
        LQE(db, nomdat::table_def("LQE")),
        LQD(db, nomdat::table_def("LQD")),
        SMR(db, nomdat::table_def("SMR")) {}

  // This order is also that of the final flush, of the summary's rows and of the search in
  // status(). The pointers lead into this object and must not outlive it.
  std::vector<Writer*> all() {
    return {&LQE, &LQD, &CPT, &EMP, &OFI, &MTR, &SBCT, &SMR, &CTT, &OBR, &FEM, &FNC, &VQX};
  }
  // The first failure of any writer.
  platform::Status status() {
    for (Writer* w : all()) {
      if (!w->status().ok()) return w->status();
    }
    return platform::Status();
  }

  Writer CPT, OFI, MTR, CTT, OBR, FNC, VQX, EMP, SBCT, FEM, LQE, LQD, SMR;
};

// Values go in by position, so each list must follow the catalogue's column order. A failed add is
// not noticed here; write_all finds it through Writers::status().
void write_master_data(Writers& w) {
  for (const data::Concept& c : data::concepts()) {
    w.CPT.add({T(c.CONCEPTO), T(c.DESCRIPCION), T(c.CLASE)});
  }
  for (const data::Position& p : data::positions()) {
    w.OFI.add({T(p.OFICIO), T(p.DESCRIPCION)});
  }
  for (const data::Motive& m : data::motives()) {
    w.MTR.add({T(m.CODIGO), T(m.MOTIVO)});
  }
  for (const data::Contractor& c : data::contractors()) {
    w.CTT.add({T(c.IDF_CTR), T(c.NOMBRE)});
  }
  for (const data::Site& s : data::sites()) {
    w.OBR.add({T(s.CDG_OBR), T(s.DSC_OBR), T(s.FAX_OBR)});
  }
  for (const data::Fund& f : data::funds()) {
    w.FNC.add({T(f.FONDO), T(f.DESCRIPCION)});
  }
  for (const data::Variable& v : data::variables()) {
    w.VQX.add({T(v.VARIABLE), T(v.VALOR), T(v.DESCRIPCION), T(v.TIPO)});
  }
}

void write_employee(Writers& w, uint64_t seed, int64_t e) {
  Employee emp = make_employee(seed, e);
  // An employee left out of EMP gets no SBCT or FEM rows either, while write_settlement still puts
  // the code into LQE and LQD.
  if (!emp.in_emp) return;
  w.EMP.add({T(emp.CODIGO), T(emp.NOMBRE1), T(emp.NOMBRE2), T(emp.OFICIO), T(emp.REL_SINDICAL),
             T(emp.DOCTO_IDENT)});
  SampleRng r(seed, kSubcontractStream, static_cast<uint64_t>(e));
  for (int i = 0; i < emp.subcontracts; ++i) {
    // The first subcontract is at the employee's usual contractor and site, which most settlements
    // use too; a second one is drawn freely and may name the same contractor.
    int contractor =
        i == 0 ? emp.contractor
               : static_cast<int>(r.below(static_cast<int64_t>(data::contractors().size())));
    int site =
        i == 0 ? emp.site : static_cast<int>(r.below(static_cast<int64_t>(data::sites().size())));
    w.SBCT.add(
        {T(emp.DOCTO_IDENT), T(data::contractors()[contractor].IDF_CTR), T(site_code(r, site))});
  }
  for (const std::string& fund : emp.funds) {
    w.FEM.add({T(emp.CODIGO), T(fund)});
  }
}

// One of the values, each `per_mille` times in a thousand; "" for the rest.
const char* weighted(SampleRng& r, std::initializer_list<std::pair<int, const char*>> weighted) {
  // Walks through the weights by subtraction. With 880, 40, 50 and 30, a draw of 930 leaves 50
  // after the first, 10 after the second, and so picks the third value.
  int64_t k = r.below(1000);
  for (const auto& [per_mille, value] : weighted) {
    if (k < per_mille) return value;
    k -= per_mille;
  }
  return "";
}

// An SMR row waiting to be written; rows are collected first so that the older one can be put
// before or after the others.
struct History {
  int32_t FCH_RET;
  std::string CDG_OBR, IDF_CTR;
};

// Writes one LQE row, its LQD lines and up to three SMR rows. The draws come from the settlement's
// own stream, so the result does not depend on the settlements written before it.
void write_settlement(Writers& w, uint64_t seed, int64_t s, int64_t employees) {
  SampleRng r(seed, kSettlementStream, static_cast<uint64_t>(s));
  // Each employee settles once before anyone settles again: of 500 settlements, 459 go to
  // different employees and the last 41 to employees drawn at random.
  int64_t e = s < employees ? s : r.below(employees);
  Employee emp = make_employee(seed, e);
  const int32_t first = platform::day_from_ymd(2015, 1, 1);
  const int32_t last = platform::day_from_ymd(2025, 12, 31);
  const bool showcase = s < kShowcases;
  int32_t F_INGRESO =
      first + static_cast<int32_t>(r.below(platform::day_from_ymd(2025, 6, 30) - first));
  // Gives 20 days up to the smaller of 3650 and what is left until 15 days before the last day.
  // Somebody hired on 2025-06-29 serves 20 to 170 days and retires by 2025-12-16, so that F_LIQ,
  // up to 15 days later, still falls in 2025.
  int64_t service = 20 + r.below(std::min<int64_t>(3650, last - 15 - F_INGRESO) - 19);
  if (s == kHighEarner && service < 400) {
    // A year of severance at least: hired earlier (not before the first day
    // of the sample), so that the retirement stays within the sample years.
    F_INGRESO = std::max(first, F_INGRESO - static_cast<int32_t>(400 - service));
    // The retirement stays as drawn unless the hiring was held at the first day; then it moves to
    // 400 days after that day.
    service = 400;
  }
  if (showcase && s != kHighEarner) {
    // The limit keeps the hiring, counted back from the shared retirement, from falling before the
    // first day.
    service = std::min<int64_t>(service, shared_retirement() - first);
    F_INGRESO = shared_retirement() - static_cast<int32_t>(service);
  }
  const int32_t F_RETIRO = F_INGRESO + static_cast<int32_t>(service);
  const int32_t F_LIQ = F_RETIRO + static_cast<int32_t>(r.below(16));

  Pay pay;
  // Retirements fall in 2015 to 2025, matching the eleven entries: 2024 gives index 9, or 1300000.
  // A wider range of dates needs more entries.
  pay.minimum = kMinimumSalary[platform::ymd_from_day(F_RETIRO).year - 2015];
  int64_t band = r.below(100);
  double factor = band < 45   ? 1.0
                  : band < 75 ? r.uniform(1, 2)
                  : band < 93 ? r.uniform(2, 4)
                              : r.uniform(4, 10);
  // Minimum earners keep the exact legal figure; rounding to thousands would turn 644350 into
  // 644000.
  pay.salary = band < 45 ? pay.minimum : std::round(pay.minimum * factor / 1000) * 1000;
  // Must come before the base, which is worked out from the salary.
  if (s == kHighEarner) pay.salary = kHighSalary;
  // Up to twice the minimum, 12% of the minimum is added: a salary of 1300000 in 2024 gives a base
  // of 1456000.
  pay.base = pay.salary + (pay.salary <= 2 * pay.minimum ? std::round(pay.minimum * 0.12) : 0);
  // Counts both the first and the last day, so 20 days between the dates make 21 days of service.
  pay.service_days = service + 1;
  double TIEMP_DSCTO = r.chance(800) ? 0 : static_cast<double>(r.between(1, 20));
  double VLR_CES_PAR = r.chance(200) ? cents(pay.salary * r.uniform(0.2, 0.9)) : 0;
  std::string MOT_RETIRO = r.chance(960) ? r.pick(data::motives()).CODIGO : "99";
  std::string INDRELIQ = weighted(r, {{880, ""}, {40, " "}, {50, "S"}, {30, "R"}});
  std::string ESTADO =
      weighted(r, {{350, ""}, {50, " "}, {200, "1"}, {250, "X"}, {80, "A"}, {70, "2"}});
  if (showcase) {
    INDRELIQ = "";
    ESTADO = "1";
  }
  const int64_t CNS = s + 1;
  w.LQE.add({I(CNS), T(emp.CODIGO), I(F_RETIRO), I(F_LIQ), I(F_INGRESO),
             D(static_cast<double>(pay.service_days)), D(TIEMP_DSCTO), D(pay.salary),
             D(VLR_CES_PAR), T(MOT_RETIRO), T(INDRELIQ), T(ESTADO)});

  const int64_t contractors = static_cast<int64_t>(data::contractors().size());
  const int64_t sites = static_cast<int64_t>(data::sites().size());
  int contractor = r.chance(850) ? emp.contractor : static_cast<int>(r.below(contractors));
  int site = r.chance(850) ? emp.site : static_cast<int>(r.below(sites));
  std::string IDF_CTR = contractor_code(r, contractor);
  // Replaces whatever was drawn, so this settlement carries a contractor that CTT holds.
  if (s == kHighEarner) IDF_CTR = data::contractors()[emp.contractor].IDF_CTR;
  std::string CDG_OBR = site_code(r, site);
  std::string branch = pad(1 + r.below(12), 3);
  // The loop must keep the order of line_concepts, because pay carries running totals from one
  // line to the next.
  for (const data::Concept& c : line_concepts(r, r.between(6, 16))) {
    int32_t day = r.chance(60)
                      ? std::max(first, F_RETIRO - static_cast<int32_t>(r.between(30, 400)))
                      : F_RETIRO;
    std::string MARCA = weighted(r, {{60, "2"}, {10, "2 "}, {20, "1"}});
    std::string SUCURSALOZE = r.chance(900) ? branch : pad(1 + r.below(12), 3);
    bool elsewhere = r.chance(50);
    // Has to come before the two codes below, which depend on elsewhere.
    if (showcase) {
      day = F_RETIRO;
      MARCA = "";
      elsewhere = false;
    }
    std::string line_ctr =
        elsewhere ? contractor_code(r, static_cast<int>(r.below(contractors))) : IDF_CTR;
    std::string line_obr = elsewhere ? site_code(r, static_cast<int>(r.below(sites))) : CDG_OBR;
    Amount a = line_amount(r, c, pay);
    w.LQD.add({I(CNS), T(emp.CODIGO), I(day), T(c.CONCEPTO), D(a.VALOR), D(a.HORAS), D(a.SAL_PRO),
               D(a.DIAS_PORC), T(line_obr), T(line_ctr), T(MARCA), T(SUCURSALOZE)});
  }

  // The work-site history is kept for employees with a subcontract: often a
  // row on this retirement date, now and then two, sometimes an older one.
  if (!emp.in_emp || emp.subcontracts == 0) return;
  std::vector<History> history;
  auto site_of = [&](int usual) {
    return site_code(r, r.chance(700) ? usual : static_cast<int>(r.below(sites)));
  };
  // Gives the plain identification, without the other forms of contractor_code.
  auto contractor_of = [&]() {
    int k = r.chance(800) ? contractor : static_cast<int>(r.below(contractors));
    return std::string(data::contractors()[k].IDF_CTR);
  };
  if (r.chance(600)) {
    // A braced list is evaluated from left to right, so the site is drawn before the contractor
    // with every compiler. Plain function arguments would not promise that.
    history.push_back({F_RETIRO, site_of(site), contractor_of()});
    if (r.chance(30)) history.push_back({F_RETIRO, site_of(emp.site), contractor_of()});
  }
  if (r.chance(450)) {
    History older{std::max(first, F_RETIRO - static_cast<int32_t>(r.between(60, 1500))),
                  site_of(emp.site), contractor_of()};
    // The older row can land on either side of the others, so SMR rows do not come in date order.
    // It is strictly older, as a retirement lies at least 20 days after the first day.
    history.insert(r.chance(500) ? history.begin() : history.end(), older);
  }
  for (const History& h : history) {
    w.SMR.add({T(emp.CODIGO), I(h.FCH_RET), T(h.CDG_OBR), T(h.IDF_CTR)});
  }
}

// *count is meaningful only when the status is ok. The table name goes into the SQL as it is, so
// it must come from the catalogue.
platform::Status count_rows(platform::Connection& db, const std::string& table, int64_t* count) {
  std::unique_ptr<platform::Cursor> rows;
  platform::Status st = db.query("SELECT count(*) FROM " + table, {}, {}, &rows);
  if (st.ok() && !rows->next()) {
    st = rows->status().ok() ? platform::Status::database("no count") : rows->status();
  }
  if (!st.ok()) return st.prefixed("cannot read table " + table + ": ");
  platform::Cell c = rows->get(0);
  // The count may arrive as a number or as text; only text needs parsing.
  if (c.kind != platform::Cell::kText) {
    *count = c.i;
    return platform::Status();
  }
  auto [end, ec] = std::from_chars(c.s.data(), c.s.data() + c.s.size(), *count);
  // The whole text must be a number that fits: "12x" is refused, and so is a value too large for
  // int64_t.
  if (ec != std::errc() || end != c.s.data() + c.s.size()) {
    return platform::Status::database("cannot read table " + table +
                                      ": the row count is not a whole number: " + c.s);
  }
  return platform::Status();
}

platform::Status write_all(Writers& w, uint64_t seed, int64_t settlements) {
  write_master_data(w);
  // About one employee in twelve has settled twice.
  const int64_t employees = settlements - settlements / 12;
  // Both loops stop at the first failure, so a broken connection does not cost a pass over the
  // rest of the sample.
  for (int64_t e = 0; e < employees && w.status().ok(); ++e) write_employee(w, seed, e);
  for (int64_t s = 0; s < settlements && w.status().ok(); ++s) {
    write_settlement(w, seed, s, employees);
  }
  for (Writer* writer : w.all()) {
    platform::Status st = writer->flush();
    if (!st.ok()) return st;
  }
  return w.status();
}

}  // namespace

int64_t SampleSummary::count(std::string_view table) const {
  for (const auto& [name, count] : rows) {
    if (name == table) return count;
  }
  return 0;
}

std::string SampleSummary::describe() const {
  std::string out;
  for (const auto& [name, count] : rows) {
    if (!out.empty()) out += ", ";
    out += name + " " + std::to_string(count);
  }
  return out;
}

}  // namespace hostprog

namespace hostprog {

platform::Status fill_sample(platform::Connection& db, int settlements, uint64_t seed,
                             SampleSummary* summary) {
  if (settlements < 0) {
    return platform::Status::invalid("the number of settlements cannot be negative: " +
                                     std::to_string(settlements));
  }
  // Covers the tables that Writers does not fill as well, and runs before the transaction starts,
  // so a refusal has nothing to undo.
  for (const nomdat::TableDef& table : nomdat::catalogue()) {
    int64_t count = 0;
    platform::Status st = count_rows(db, table.name, &count);
    if (!st.ok()) return st;
    if (count > 0) {
      return platform::Status::invalid(
          "table " + table.name +
          " already holds rows; the sample payroll is written only into an empty database");
    }
  }
  Writers w(db);
  // Nothing of a sample that failed half way stays behind.
  platform::Transaction transaction(db);
  // The transaction is declared after the writers, so on an early return it ends before they are
  // destroyed.
  if (!transaction.status().ok()) {
    return transaction.status().prefixed("cannot start a transaction: ");
  }
  platform::Status st = write_all(w, seed, settlements);
  if (!st.ok()) return st;
  st = transaction.commit();
  if (!st.ok()) return st.prefixed("cannot commit the sample payroll: ");
  // Filled after the commit only, so a failed run leaves the caller's summary as it was.
  if (summary) {
    summary->rows.clear();
    for (const Writer* writer : w.all())
      summary->rows.emplace_back(writer->table(), writer->rows());
  }
  return platform::Status();
}

}  // namespace hostprog
