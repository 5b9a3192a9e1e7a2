/*
 * Works out which concepts a settlement carries and the amount of each line. line_concepts gives
 * the ordered list; the caller then passes its entries one by one to line_amount with the same
 * Pay, which collects the totals that later rules build on. A fresh Pay is needed for each
 * settlement.
 */
#include "host/prog_sample_amounts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace hostprog {
namespace {

namespace data = sample_data;

// Concept codes that CPT does not hold.
const char* const kMissingConcepts[] = {"150", "999", "T17"};

}  // namespace

// Halves round away from zero, for negative adjustments too.
double cents(double x) { return std::round(x * 100.0) / 100.0; }

// DIAS_PORC holds days for some rules and a percentage for others, and stays 0 where neither
// applies.
Amount line_amount(SampleRng& r, const data::Concept& c, Pay& pay) {
  using R = data::AmountRule;
  Amount a;
  a.SAL_PRO = pay.salary;
  double daily = pay.salary / 30;
  switch (c.rule) {
    case R::kPendingSalary: {
      int64_t days = r.between(1, 30);
      a.VALOR = daily * static_cast<double>(days);
      a.DIAS_PORC = static_cast<double>(days);
      // Adds the rounded amount, so the total matches the lines as written.
      pay.salary_items += cents(a.VALOR);
      break;
    }
    case R::kSeverance:
      // Kept for the interest rule. A base of 1456000 and 180 days give a severance of 728000, and
      // then an interest of 728000 * 0.12 * 180 / 360 = 43680.
      pay.severance_days = std::min<int64_t>(pay.service_days, 360);
      a.SAL_PRO = pay.base;
      a.VALOR = pay.base * static_cast<double>(pay.severance_days) / 360;
      a.DIAS_PORC = static_cast<double>(pay.severance_days);
      pay.severance = cents(a.VALOR);
      break;
    case R::kSeveranceInterest:
      a.SAL_PRO = pay.base;
      a.VALOR = pay.severance * 0.12 * static_cast<double>(pay.severance_days) / 360;
      a.DIAS_PORC = 12;
      break;
    case R::kServiceBonus: {
      int64_t days = std::min<int64_t>(pay.service_days, r.between(1, 180));
      a.SAL_PRO = pay.base;
      a.VALOR = pay.base * static_cast<double>(days) / 360;
      a.DIAS_PORC = static_cast<double>(days);
      break;
    }
    case R::kVacation: {
      // A full year earns 15 days, so 180 days of service earn 7.5. The amount uses the unrounded
      // days.
      double days = 15.0 * static_cast<double>(std::min<int64_t>(pay.service_days, 360)) / 360;
      a.VALOR = daily * days;
      a.DIAS_PORC = cents(days);
      pay.salary_items += cents(a.VALOR);
      break;
    }
    case R::kHealth:
    case R::kPension:
      a.VALOR = pay.salary_items * 0.04;
      a.DIAS_PORC = 4;
      break;
    case R::kSolidarity:
      a.VALOR = pay.salary_items * 0.01;
      a.DIAS_PORC = 1;
      break;
    case R::kWithholding:
      // Takes in only the class "1" lines that came before this one, so its place in the order
      // matters.
      a.VALOR = pay.earned *
                (pay.salary > 4 * pay.minimum ? r.uniform(0.02, 0.08) : r.uniform(0.004, 0.015));
      break;
    case R::kOvertime: {
      int64_t hours = r.between(2, 48);
      // Here c.lo is a multiple of the hourly pay, not a lower limit: 1.25 would show as 125 in
      // DIAS_PORC.
      a.VALOR = pay.salary / 240 * c.lo * static_cast<double>(hours);
      a.HORAS = static_cast<double>(hours);
      a.DIAS_PORC = c.lo * 100;
      break;
    }
    case R::kSalaryShare:
      a.VALOR = pay.salary * r.uniform(c.lo, c.hi);
      break;
    case R::kRange:
      a.VALOR = r.uniform(c.lo, c.hi);
      break;
    case R::kAdjustment:
      a.VALOR = r.uniform(-c.hi, c.hi);
      break;
  }
  a.VALOR = cents(a.VALOR);
  a.SAL_PRO = cents(a.SAL_PRO);
  if (std::strcmp(c.CLASE, "1") == 0) pay.earned += a.VALOR;
  return a;
}

std::vector<data::Concept> line_concepts(SampleRng& r, int64_t count) {
  std::span<const data::Concept> all = data::concepts();
  std::vector<data::Concept> concepts;
  for (int index : data::kCoreConcepts) {
    // A short settlement has no vacation line.
    if (count < 7 && all[index].rule == data::AmountRule::kVacation) continue;
    concepts.push_back(all[index]);
  }
  // Drawing starts after as many entries as there are core concepts, so these must come first in
  // data::concepts().
  constexpr int64_t kFirstOther = std::size(data::kCoreConcepts);
  // Ends only if enough different codes remain to reach count, since repeated ones are thrown
  // away.
  while (static_cast<int64_t>(concepts.size()) < count) {
    data::Concept c = all[kFirstOther + r.below(static_cast<int64_t>(all.size()) - kFirstOther)];
    if (r.chance(30)) {
      c = {kMissingConcepts[r.below(std::size(kMissingConcepts))],
           "",
           "",
           data::AmountRule::kRange,
           20000,
           500000};
    }
    bool taken = false;
    for (const data::Concept& t : concepts)
      taken = taken || std::strcmp(t.CONCEPTO, c.CONCEPTO) == 0;
    if (!taken) concepts.push_back(c);
  }
  return concepts;
}

}  // namespace hostprog
