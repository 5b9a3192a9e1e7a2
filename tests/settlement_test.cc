// A settlement value taken by the run with no reading behind it: what the
// reading met is shown in its order, each accepted line printed with its own
// buffers, the buffers left as the reading left them, and the totals only
// for a settlement that was not cut short.
#include "procedure/settlement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "procedure/destination.h"
#include "procedure/run.h"
#include "tests/run_fixture.h"

namespace {

using testing::ElementsAre;

class SettlementTest : public testing_support::RunTest {
 protected:
  // A settlement of two accepted lines with a stop met between them; the
  // reading left the second concept's description blank.
  fmdeo::Settlement two_lines_and_a_stop(fmdeo::Run& run, bool cut_short) {
    fmdeo::Settlement s;
    auto line = [&](const char* concept_code, const char* description, double amount) {
      run.db.LQD.clear();
      run.db.LQD.CONCEPTO = concept_code;
      run.db.LQD.VALOR = amount;
      run.db.CPT.clear();
      run.db.CPT.CONCEPTO = concept_code;
      run.db.CPT.DESCRIPCION = description;
      fmdeo::SettlementLine& l = s.lines.emplace_back();
      l.LQD.take(run.db.LQD);
      l.CPT.take(run.db.CPT);
      l.VALOR = amount;
      l.NETO = amount;
      s.met.push_back({fmdeo::Met::kLine, {}, s.lines.size() - 1});
    };
    s.met.push_back({fmdeo::Met::kTrace, "first", 0});
    line("001", "SUELDO BASICO", 100);
    s.met.push_back({fmdeo::Met::kStop, "90 CPT GET CPT:CPTLLAVE no such column: CLASE", 0});
    line("002", "CESANTIAS", 40);
    s.met.push_back({fmdeo::Met::kTrace, "last", 0});
    // As the reading left the buffers.
    run.db.CPT.clear();
    run.db.LQE.EMPLEADO = "E1";
    run.LOC.CON_LINEAS = 1;
    run.LOC.NETO = 140;
    s.found.take(run.db, run.LOC);
    s.cut_short = cut_short;
    // Whatever the buffers hold before, the settlement's values are shown.
    run.db.LQE.EMPLEADO = "OTRO";
    run.LOC.NETO = -1;
    return s;
  }

  // Takes the settlement and checks what was shown and what is left.
  void take_and_check(bool cut_short) {
    fmdeo::Run& run = start_run();
    open_report();
    mark_trace();
    fmdeo::Settlement s = two_lines_and_a_stop(run, cut_short);

    run.take_settlement(s);

    EXPECT_THAT(trace_rows(), ElementsAre("first", "last"));
    EXPECT_THAT(event_texts("stop"), ElementsAre("90 CPT GET CPT:CPTLLAVE no such column: CLASE"));
    EXPECT_TRUE(run.incomplete());
    // The buffers as the reading left them, not as the last line had them.
    EXPECT_EQ(run.db.LQE.EMPLEADO.str(), "E1");
    EXPECT_EQ(run.db.CPT.DESCRIPCION.str(), "");
    EXPECT_EQ(run.printed_settlements, cut_short ? 0 : 1);
    EXPECT_EQ(run.Progress.Count, 1);
    // The net of a taken settlement starts over for the next one.
    EXPECT_DOUBLE_EQ(run.LOC.NETO, 0);
    const std::vector<std::string> printed = printed_texts();
    // Each line printed with its own concept, in the order met.
    const auto first = std::find(printed.begin(), printed.end(), "SUELDO BASICO");
    const auto second = std::find(printed.begin(), printed.end(), "CESANTIAS");
    ASSERT_NE(first, printed.end());
    ASSERT_NE(second, printed.end());
    EXPECT_LT(first - printed.begin(), second - printed.begin());
  }
};

TEST_F(SettlementTest, AWholeSettlementShowsWhatWasMetInOrderAndGetsItsTotals) {
  take_and_check(/*cut_short=*/false);
}

TEST_F(SettlementTest, ASettlementCutShortShowsWhatWasMetAndGetsNoTotals) {
  take_and_check(/*cut_short=*/true);
}

// A destination that keeps what each export line would show.
class KeptLines : public fmdeo::Destination {
 public:
  explicit KeptLines(std::vector<std::string>* lines) : lines_(*lines) {}
  void export_line(const fmdeo::ShownValues* shown, fmdeo::ExportRow row) override {
    switch (row) {
      case fmdeo::ExportRow::kHeader:
        lines_.push_back("header");
        break;
      case fmdeo::ExportRow::kData:
        lines_.push_back(shown->db.LQE.EMPLEADO.str() + " " + shown->db.LQD.CONCEPTO.str() + " " +
                         std::to_string(static_cast<int>(shown->LOC.VALOR)));
        break;
      case fmdeo::ExportRow::kTotals:
        lines_.push_back(shown->db.LQE.EMPLEADO.str() + " total " +
                         std::to_string(static_cast<int>(shown->LOC.VLR_PAG)));
        break;
    }
  }

 private:
  std::vector<std::string>& lines_;
};

// Settlement values made here, no database read: a destination gets each
// accepted line with that line's values and the settlement's, in the order
// taken, and the totals line of each settlement that was not cut short.
TEST(SettlementDestinationTest, ADestinationGetsTheSettlementsInTheOrderTaken) {
  testing_support::reset_host("");
  fmdeo::Run run;
  std::vector<std::string> lines;
  run.use_destination({}, std::make_unique<KeptLines>(&lines));
  auto settlement = [&](const char* employee, std::vector<std::pair<const char*, double>> items,
                        bool cut_short) {
    fmdeo::Settlement s;
    double net = 0;
    for (const auto& [concept_code, amount] : items) {
      run.db.LQD.clear();
      run.db.LQD.CONCEPTO = concept_code;
      fmdeo::SettlementLine& l = s.lines.emplace_back();
      l.LQD.take(run.db.LQD);
      l.CPT.take(run.db.CPT);
      l.VALOR = amount;
      net += amount;
      l.NETO = net;
      s.met.push_back({fmdeo::Met::kLine, {}, s.lines.size() - 1});
    }
    run.db.LQE.clear();
    run.db.LQE.EMPLEADO = employee;
    run.LOC.CON_LINEAS = items.empty() ? 0 : 1;
    run.LOC.NETO = net;
    s.found.take(run.db, run.LOC);
    s.cut_short = cut_short;
    return s;
  };
  run.destination_header_line();
  for (fmdeo::Settlement s :
       {settlement("E1", {{"001", 100}, {"002", 40}}, false), settlement("E2", {{"001", 70}}, true),
        settlement("E3", {}, false), settlement("E4", {{"003", 5}}, false)}) {
    run.take_settlement(s);
  }
  EXPECT_THAT(lines, ElementsAre("header", "E1 001 100", "E1 002 40", "E1 total 140", "E2 001 70",
                                 "E4 003 5", "E4 total 5"));
  EXPECT_EQ(run.printed_settlements, 2);
}

}  // namespace
