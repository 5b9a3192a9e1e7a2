// What the walk will read for the settlements ahead, told to a server that
// gains by it (platform/db/read_ahead.h) as soon as it is certain: a
// settlement's reads go out in steps, each once the answers it depends on
// have come (the detail lines, the employee and the motive with the header;
// the position, the subcontract, the contractor, the funds and the concepts
// of the accepted lines with the employee; the history only for a
// subcontract, the work site once its code is known, by its fax code only
// when its code failed; the fund's name with the funds). The settlements
// after the current one (a few, as far as the header walk has them here)
// are told while the current one is composed, so that their answers are
// here when they come.
//
// Telling is only a hint: the routines ask as before, and whatever was not
// told (or failed) is asked for alone.
#ifndef BODY_READ_AHEAD_PLAN_H_
#define BODY_READ_AHEAD_PLAN_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/nomdat.h"
#include "platform/db/read_ahead.h"

namespace fmdeo {

class Reading;

// The detail statement of a header into sql and values; with a filter, the
// filtered statement (body/detail.cc).
void compose_detail(std::string& sql, platform::ValueMarks& values, const nomdat::LqeRecord& lqe,
                    std::string_view filter);

class ReadAheadPlan {
 public:
  // The steps of a settlement's reads, in the order they can be told.
  enum Stage {
    kHeader,       // detail lines, employee, motive
    kEmployee,     // position, subcontract, contractor, funds, concepts
    kSubcontract,  // the history (a subcontract) or the work site; the fund's name
    kHistory,      // the work site of the history's date
    kSite,         // the work site by its fax code
    kDone,
  };

  // At the start of a settlement (db.LQE holds its header): its first
  // reads, and what is due for the settlements after it.
  void start(Reading& reading);
  // The current settlement is about to ask what `stage` tells: told now if
  // it was not, after waiting for what it depends on.
  void need(Reading& reading, Stage stage);
  // Once the current settlement is composed: the next step of those after
  // it, whose answers have come meanwhile.
  void step(Reading& reading);

 private:
  struct Upcoming {
    nomdat::LqeRecord lqe;
    Stage stage = kHeader;  // the next step to tell
    bool stuck = false;     // an answer it depends on failed or was not told
    uint64_t told_at = 0;   // the telling of the answers it waits for
    std::shared_ptr<platform::Told> first_pass, employee, detail_pass;
    std::shared_ptr<platform::Told> subcontract, funds, history, site;
    nomdat::EmpRecord emp;
    platform::Text ctt{20};
    platform::Text obr{20};
  };

  // Whether the answers the settlement's next step depends on are here
  // (waiting for them when `wait`).
  bool ready(Upcoming& u, bool wait);
  // Gathers the settlement's next step into `ahead`; the answers are noted
  // by advance_told() after the telling.
  void advance(Reading& reading, Upcoming& u, platform::ReadAhead& ahead);
  void tell(platform::ReadAhead& ahead);
  void step_ahead(Reading& reading, platform::ReadAhead& ahead);
  // The settlements after the current one, as far as the walk's rows are
  // here (none when the walk's own checks decide which it prints).
  void extend(Reading& reading);

  std::deque<Upcoming> upcoming_;  // the current settlement first
  struct Place {
    Upcoming* u;
    std::shared_ptr<platform::Told> Upcoming::*answer;
    int place;
  };
  std::vector<Place> places_;  // of the telling being gathered
  uint64_t tellings_ = 0;
};

}  // namespace fmdeo

#endif  // BODY_READ_AHEAD_PLAN_H_
