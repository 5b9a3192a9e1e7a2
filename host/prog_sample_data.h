// The fixed master data of the sample payroll: concepts, positions,
// retirement motives, contractors, work sites, funds, configuration
// variables, and the words the employees' names are made of. The sample
// generator (prog_sample.h) draws from these lists.
#ifndef HOST_PROG_SAMPLE_DATA_H_
#define HOST_PROG_SAMPLE_DATA_H_

#include <span>

namespace hostprog::sample_data {

// How the amount of a concept's detail line is worked out from the
// settlement (see prog_sample.cc).
enum class AmountRule {
  kPendingSalary,      // days of salary not yet paid
  kSeverance,          // severance for the days of the last year
  kSeveranceInterest,  // 12% a year on the severance
  kServiceBonus,       // service bonus for the days of the semester
  kVacation,           // 15 working days a year
  kHealth,             // 4% of the salary items
  kPension,            // 4% of the salary items
  kSolidarity,         // 1% for high salaries
  kWithholding,        // income tax withheld
  kOvertime,           // hours at 125% or 175%
  kSalaryShare,        // a share lo..hi of the monthly salary
  kRange,              // lo..hi pesos
  kAdjustment,         // -hi..hi pesos
};

struct Concept {
  const char* CONCEPTO;
  const char* DESCRIPCION;
  const char* CLASE;
  AmountRule rule;
  double lo;
  double hi;
};

struct Position {
  const char* OFICIO;
  const char* DESCRIPCION;
};

struct Motive {
  const char* CODIGO;
  const char* MOTIVO;
};

struct Contractor {
  const char* IDF_CTR;
  const char* NOMBRE;
};

struct Site {
  const char* CDG_OBR;
  const char* DSC_OBR;
  const char* FAX_OBR;  // the site's second code, "" when it has none
};

struct Fund {
  const char* FONDO;
  const char* DESCRIPCION;
};

struct Variable {
  const char* VARIABLE;
  const char* VALOR;
  const char* DESCRIPCION;
  const char* TIPO;
};

// The concepts every settlement carries, in the order of its lines: pending
// salary, severance, its interest, service bonus, vacation, health, pension.
// Indexes into concepts().
inline constexpr int kCoreConcepts[] = {0, 1, 2, 3, 4, 5, 6};

std::span<const Concept> concepts();
std::span<const Position> positions();
std::span<const Motive> motives();
std::span<const Contractor> contractors();
std::span<const Site> sites();
std::span<const Fund> funds();
std::span<const Variable> variables();

// Parts of names, upper case with their accents. Compound first names stand
// alone; simple ones may come in pairs.
std::span<const char* const> first_names();
std::span<const char* const> compound_first_names();
std::span<const char* const> surnames();
std::span<const char* const> union_relations();

}  // namespace hostprog::sample_data

#endif  // HOST_PROG_SAMPLE_DATA_H_
