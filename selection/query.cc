// The selection of settlement headers: the statement on LQE for the run's
// kind, date marker, employee range and filter, sent to LQE's pass-through.
#include <string>

#include "host/nomdat.h"
#include "platform/db/table.h"
#include "platform/face/ui.h"
#include "platform/text.h"
#include "selection/reader.h"
#include "selection/statement.h"

namespace fmdeo {

using nomdat::GLO;
using platform::clip;

namespace {

constexpr std::string_view kSelectLqe = "SELECT * FROM LQE ";
constexpr std::string_view kWhereIndReliq = " WHERE  LQE.INDRELIQ <= ";
constexpr std::string_view kWhereCns = " WHERE  LQE.CNS       = ";
constexpr std::string_view kAnd = " AND ";
constexpr std::string_view kAndLower = " and ";
constexpr std::string_view kEstadoIn = " LQE.ESTADO IN(";
constexpr std::string_view kEmpleadoFrom = " LQE.EMPLEADO  >= ";
constexpr std::string_view kEmpleadoTo = " LQE.EMPLEADO <= ";

// " AND  LQE.ESTADO IN(' ','1','X')": the statuses blank, "1" and "X".
void append_status_list(std::string& sql, platform::ValueMarks& marks) {
  sql += kAnd;
  sql += kEstadoIn;
  append_literal(sql, marks, " ");
  sql += ',';
  append_literal(sql, marks, "1");
  sql += ',';
  append_literal(sql, marks, "X");
  sql += ')';
}

}  // namespace

std::string normalised_filter(std::string_view filter) {
  // Every ":" up to the last non-blank character becomes "."; a colon
  // inside a single-quoted literal is part of a value and stays. A quote
  // doubled inside a literal closes and reopens it, so it stays inside. A
  // double-quoted name is no literal: a single quote in it opens none, and
  // inside a literal a double quote is just a character.
  std::string normalised(filter);
  const size_t end = clip(normalised).size();
  bool in_literal = false;
  bool in_name = false;
  for (size_t i = 0; i < end; ++i) {
    const char c = normalised[i];
    if (c == '\'' && !in_name) {
      in_literal = !in_literal;
    } else if (c == '"' && !in_literal) {
      in_name = !in_name;
    } else if (c == ':' && !in_literal) {
      normalised[i] = '.';
    }
  }
  return normalised;
}

void NORMALIZA_FILTRO() { GLO.FILTRADO = normalised_filter(GLO.FILTRADO.str()); }

void SettlementReader::SELECCIONA_LQE() {
  LocVariables& LOC = reading_.LOC;
  nomdat::ThreadData& db = reading_.db;
  StatementValues& values = reading_.values;
  LOC.FILTRO_FECHA = 0;
  RunRequest& request = reading_.request;
  const bool has_filter = !request.filter.empty();
  if (has_filter) {
    NORMALIZA_FILTRO();
    request.filter = normalised_filter(request.filter);
  }

  LOC.SELECT = kSelectLqe;
  std::string& sql = LOC.SQL;
  platform::ValueMarks& marks = values.SQL;
  sql.clear();
  marks.clear();
  const bool dated = !platform::is_blank(LOC.CON_FECHA);
  if (platform::same_text(LOC.TIPO_LIQ, "Clasificado")) {
    sql += kWhereIndReliq;
    append_literal(sql, marks, "");
    append_status_list(sql, marks);
    if (has_filter) {
      sql.resize(clip(sql).size());
      sql += kAnd;
      sql += request.filter;
    }
  } else if (platform::same_text(LOC.TIPO_LIQ, "Global")) {
    sql += kWhereIndReliq;
    append_literal(sql, marks, "");
    if (!dated) append_status_list(sql, marks);
  } else if (platform::same_text(LOC.TIPO_LIQ, "Particular")) {
    sql += kWhereCns;
    append_decimal(sql, marks, db.LQE.CNS);
    sql += kAnd;
    sql += kEmpleadoFrom;
    append_literal(sql, marks, request.E_D);
    sql += dated ? kAndLower : kAnd;
    sql += kEmpleadoTo;
    append_literal(sql, marks, request.E_H);
    if (dated) {
      LOC.FILTRO_FECHA = 1;
    } else {
      append_status_list(sql, marks);
    }
  }

  std::string statement(clip(LOC.SELECT));
  statement += ' ';
  // The condition's marks move with it behind LOC:SELECT.
  platform::ValueMarks statement_marks = marks;
  for (platform::ValueMark& mark : statement_marks) mark.begin += statement.size();
  statement += clip(sql);
  if (LOC.TRAZA != 0) trace(statement);

  static constexpr SendStopWording kRefused{[](const SendFailure& f) {
                                              return std::to_string(f.code) + " lqe " +
                                                     f.file_error_text + std::string(f.statement);
                                            },
                                            /*clipboard=*/true};
  send(db.Files.LQE, statement, &statement_marks, kRefused);
}

}  // namespace fmdeo
