// The payroll arithmetic of the sample's detail lines: which concepts a
// settlement carries and roughly what each amounts to, from the salary and
// the days of service, in pesos with two decimals.
#ifndef HOST_PROG_SAMPLE_AMOUNTS_H_
#define HOST_PROG_SAMPLE_AMOUNTS_H_

#include <cstdint>
#include <vector>

#include "host/prog_sample_data.h"
#include "host/prog_sample_random.h"

namespace hostprog {

// Rounded to cents.
double cents(double x);

// What the amounts of one settlement's lines are worked out from; the
// running fields are updated line by line.
struct Pay {
  double salary = 0;
  double minimum = 0;  // the legal minimum salary of the retirement's year
  double base = 0;     // the salary with the transport allowance of low salaries
  int64_t service_days = 0;
  double salary_items = 0;  // pending salary and vacation: base of health and pension
  double earned = 0;
  double severance = 0;
  int64_t severance_days = 0;
};

struct Amount {
  double VALOR = 0, HORAS = 0, SAL_PRO = 0, DIAS_PORC = 0;
};

// The amount of a line of concept c. Lines must come in the order
// line_concepts gives, since later rules use earlier lines (interest on the
// severance, health on the salary items).
Amount line_amount(SampleRng& r, const sample_data::Concept& c, Pay& pay);

// The concepts of a settlement's `count` lines (6 to 16), in the order of the
// lines: the core ones, then others drawn without repetition, now and then a
// code that CPT does not hold.
std::vector<sample_data::Concept> line_concepts(SampleRng& r, int64_t count);

}  // namespace hostprog

#endif  // HOST_PROG_SAMPLE_AMOUNTS_H_
