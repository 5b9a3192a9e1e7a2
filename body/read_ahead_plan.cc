#include "body/read_ahead_plan.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/nomdat.h"
#include "platform/db/table.h"
#include "platform/text.h"
#include "procedure/reading.h"
#include "selection/statement.h"

namespace fmdeo {

using platform::clip;

namespace {

// Settlements told ahead of the current one: enough for every step of
// theirs to be told one settlement before the next and for the server to
// have work queued while a settlement is composed (8 left it idle then:
// 16 took 16% off a run on one connection, 32 nothing more), bounded so
// that what waits is a few settlements' answers whatever the payroll's size.
constexpr size_t kAhead = 16;

bool same_header(const nomdat::LqeRecord& a, const nomdat::LqeRecord& b) {
  return a.CNS == b.CNS && a.F_RETIRO == b.F_RETIRO && a.EMPLEADO.view() == b.EMPLEADO.view() &&
         a.MOT_RETIRO.view() == b.MOT_RETIRO.view();
}

}  // namespace

bool ReadAheadPlan::ready(Upcoming& u, bool wait) {
  if (u.stuck || u.stage == kDone) return false;
  std::shared_ptr<platform::Told> Upcoming::*needed[3] = {nullptr, nullptr, nullptr};
  switch (u.stage) {
    case kHeader:
      return true;
    case kEmployee:
      needed[0] = &Upcoming::first_pass;
      needed[1] = &Upcoming::employee;
      needed[2] = &Upcoming::detail_pass;
      break;
    case kSubcontract:
      needed[0] = &Upcoming::subcontract;
      needed[1] = &Upcoming::funds;
      break;
    case kHistory:
      needed[0] = &Upcoming::history;
      break;
    case kSite:
      needed[0] = &Upcoming::site;
      break;
    case kDone:
      return false;
  }
  for (auto member : needed) {
    if (!member) continue;
    const std::shared_ptr<platform::Told>& told = u.*member;
    if (!told) {
      u.stuck = true;
      return false;
    }
    if (!wait && !told->here()) return false;
  }
  return true;
}

void ReadAheadPlan::advance(Reading& reading, Upcoming& u, platform::ReadAhead& ahead) {
  auto& files = reading.db.Files;
  auto note = [&](std::shared_ptr<platform::Told> Upcoming::*answer, int place) {
    if (answer) places_.push_back({&u, answer, place});
  };
  std::string sql;
  platform::ValueMarks marks;
  switch (u.stage) {
    case kHeader: {
      compose_detail(sql, marks, u.lqe, {});
      note(&Upcoming::first_pass, ahead.send(files.LQD, clip(sql), marks));
      note(&Upcoming::employee, tell_keyed(ahead, files, kEmployeeRead, u.lqe.EMPLEADO));
      tell_keyed(ahead, files, kMotiveRead, u.lqe.MOT_RETIRO);
      const std::string_view filter = reading.request.filter;
      if (!filter.empty()) compose_detail(sql, marks, u.lqe, filter);
      note(&Upcoming::detail_pass, ahead.send(files.LQD, clip(sql), marks));
      u.stage = kEmployee;
      return;
    }
    case kEmployee: {
      // The employee as LEE_EMPLEADO leaves its buffer: cleared when not found.
      auto employee = u.employee->rows();
      auto first_pass = u.first_pass->rows();
      auto detail_pass = u.detail_pass->rows();
      if (!employee || !first_pass || !detail_pass) {
        u.stuck = true;
        return;
      }
      u.emp.clear();
      if (employee->next()) platform::Table::read_row(*employee, u.emp);
      // The contractor and work site of the first line of the settlement's date.
      nomdat::LqdRecord lqd;
      while (first_pass->next()) {
        platform::Table::read_row(*first_pass, lqd);
        if (lqd.F_RETIRO != u.lqe.F_RETIRO) continue;
        u.ctt = lqd.IDF_CTR;
        u.obr = lqd.CDG_OBR;
        break;
      }
      tell_keyed(ahead, files, kPositionRead, u.emp.OFICIO);
      compose_subcontract(sql, marks, u.emp.DOCTO_IDENT);
      note(&Upcoming::subcontract, ahead.send(files.SBCT, clip(sql), marks));
      tell_keyed(ahead, files, kContractorRead, clip(u.ctt));
      compose_funds(sql, marks, u.emp.CODIGO);
      note(&Upcoming::funds, ahead.send(files.FEM, clip(sql), marks));
      // The concepts of the lines the detail pass accepts.
      while (detail_pass->next()) {
        platform::Table::read_row(*detail_pass, lqd);
        if (lqd.F_RETIRO != u.lqe.F_RETIRO || clip(lqd.MARCA) == "2") continue;
        tell_keyed(ahead, files, kConceptRead, lqd.CONCEPTO);
      }
      u.stage = kSubcontract;
      return;
    }
    case kSubcontract: {
      auto subcontract = u.subcontract->rows();
      auto funds = u.funds->rows();
      if (!subcontract || !funds) {
        u.stuck = true;
        return;
      }
      if (funds->next()) {
        nomdat::FemRecord fem;
        platform::Table::read_row(*funds, fem);
        tell_keyed(ahead, files, kFundNameRead, fem.FONDO);
      }
      if (subcontract->next()) {
        compose_history(sql, marks, u.emp.CODIGO);
        note(&Upcoming::history, ahead.send(files.SMR, clip(sql), marks));
        u.stage = kHistory;
      } else {
        note(&Upcoming::site, tell_keyed(ahead, files, kSiteRead, u.obr));
        u.stage = kSite;
      }
      return;
    }
    case kHistory: {
      auto history = u.history->rows();
      if (!history) {
        u.stuck = true;
        return;
      }
      // LEE_HISTORIA_OBRA: the history's work site of the retirement date,
      // through the subcontract's buffer.
      nomdat::SmrRecord smr;
      nomdat::SbctRecord sbct;
      while (history->next()) {
        platform::Table::read_row(*history, smr);
        if (smr.FCH_RET == u.lqe.F_RETIRO) {
          sbct.CDG_OBR = smr.CDG_OBR;
          u.obr = sbct.CDG_OBR;
          break;
        }
      }
      note(&Upcoming::site, tell_keyed(ahead, files, kSiteRead, u.obr));
      u.stage = kSite;
      return;
    }
    case kSite: {
      auto site = u.site->rows();
      if (!site) {
        u.stuck = true;
        return;
      }
      if (!site->next()) {
        compose_site_by_fax(sql, marks, u.obr);
        ahead.send(files.OBR, clip(sql), marks);
      }
      u.stage = kDone;
      return;
    }
    case kDone:
      return;
  }
}

void ReadAheadPlan::tell(platform::ReadAhead& ahead) {
  ahead.tell();
  ++tellings_;
  for (const Place& p : places_) {
    (p.u->*p.answer) = ahead.answer(p.place);
    p.u->told_at = tellings_;
  }
  places_.clear();
}

void ReadAheadPlan::extend(Reading& reading) {
  // The walk's own checks decide which headers of the branch check it
  // prints: only the current one is told then.
  const bool branch_check =
      platform::same_text(reading.LOC.TIPO_LIQ, "Clasificado") && reading.LOC.SUC_OZE == 1;
  if (branch_check) return;
  const bool date_filter = reading.LOC.FILTRO_FECHA == 1;
  platform::Table& headers = reading.db.Files.LQE;
  size_t known = 1;  // upcoming_[known] is the next one to find among the rows
  nomdat::LqeRecord row;
  for (int ahead = 0; upcoming_.size() < kAhead + 1 || known < upcoming_.size(); ++ahead) {
    const bool known_row = reading.upcoming_header ? reading.upcoming_header(ahead, &row)
                                                   : headers.upcoming_row(row, ahead);
    if (!known_row) break;
    if (date_filter && row.F_RETIRO != reading.LOC.F_RETIRO) continue;
    if (known < upcoming_.size()) {
      if (same_header(upcoming_[known].lqe, row)) {
        ++known;
        continue;
      }
      upcoming_.resize(known);  // not the rows expected: told anew from here
    }
    Upcoming& u = upcoming_.emplace_back();
    for (size_t i = 0; i < row.fields().size(); ++i) {
      u.lqe.fields()[i].set(row.fields()[i].get());
    }
    ++known;
  }
}

void ReadAheadPlan::start(Reading& reading) {
  platform::ReadAhead ahead(reading.db.Files.LQD.connection());
  if (!ahead.wanted()) return;
  const nomdat::LqeRecord& lqe = reading.db.LQE;
  while (!upcoming_.empty() && !same_header(upcoming_.front().lqe, lqe)) upcoming_.pop_front();
  if (upcoming_.empty()) {
    Upcoming& u = upcoming_.emplace_back();
    for (size_t i = 0; i < lqe.fields().size(); ++i) u.lqe.fields()[i].set(lqe.fields()[i].get());
  }
  extend(reading);
  // The current settlement's first reads, and the next step of those after it.
  if (upcoming_.front().stage == kHeader) advance(reading, upcoming_.front(), ahead);
  step_ahead(reading, ahead);
  tell(ahead);
}

void ReadAheadPlan::step_ahead(Reading& reading, platform::ReadAhead& ahead) {
  // One step of each settlement after the current one whose answers are
  // here. Answers come in the order told: the settlements are looked at
  // from the one told longest ago, and once one's answers are not here,
  // those told after it are not either.
  std::vector<Upcoming*> waiting;
  for (size_t i = 1; i < upcoming_.size(); ++i) {
    Upcoming& u = upcoming_[i];
    if (u.stuck || u.stage == kDone) continue;
    if (u.stage == kHeader) {
      advance(reading, u, ahead);
    } else {
      waiting.push_back(&u);
    }
  }
  std::stable_sort(waiting.begin(), waiting.end(),
                   [](const Upcoming* a, const Upcoming* b) { return a->told_at < b->told_at; });
  for (Upcoming* u : waiting) {
    if (!ready(*u, false)) {
      if (u->stuck) continue;
      break;
    }
    advance(reading, *u, ahead);
  }
}

void ReadAheadPlan::need(Reading& reading, Stage stage) {
  if (upcoming_.empty()) return;
  Upcoming& u = upcoming_.front();
  if (!same_header(u.lqe, reading.db.LQE)) return;
  platform::ReadAhead ahead(reading.db.Files.LQD.connection());
  if (!ahead.wanted()) return;
  while (u.stage <= stage && ready(u, true)) {
    advance(reading, u, ahead);
    tell(ahead);
  }
}

void ReadAheadPlan::step(Reading& reading) {
  platform::ReadAhead ahead(reading.db.Files.LQD.connection());
  if (!ahead.wanted() || upcoming_.size() < 2) return;
  step_ahead(reading, ahead);
  tell(ahead);
}

}  // namespace fmdeo
