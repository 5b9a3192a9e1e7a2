#include "selection/parallel_reader.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "host/nomdat.h"
#include "platform/db/driver.h"
#include "platform/exit_hooks.h"
#include "platform/text.h"
#include "selection/cycle.h"
#include "selection/reader.h"

namespace fmdeo {

namespace {

// One header's settlement, read by a reader beside the run.
struct Job {
  RecordCopy header;          // LQE as the walk fetched it
  bool branch_check = false;  // VERIFICA_SUC_OZE first
  // Set by the reader, under the walk's lock.
  bool done = false;
  bool accepted = false;   // it passed the branch check and was read whole
  bool cancelled = false;  // the cancel stopped its reading
  uint64_t rows = 0;       // the rows its reading fetched
  Settlement settlement;
};

// What the run's thread and the readers share: the lock and the signal
// that a job is done.
struct Shared {
  std::mutex mutex;
  std::condition_variable done;
};

// A reader beside the run: its own connection, tables, records and
// variables, on a thread of its own that reads the jobs given to it in
// their order.
class Beside {
 public:
  Beside(std::unique_ptr<platform::Connection> connection, Shared& shared)
      : db_(std::move(connection), nomdat::ThreadData::ReadingOnly{}),
        reading_(db_, LOC_, cancelled_),
        reader_(reading_),
        shared_(shared) {
    // Its buffers held another settlement when this one began: what the
    // reading has not written since is the run's to show.
    reading_.holds_from_before = [this](const platform::Record& record) {
      const auto records = SettlementRecords::records_of(db_);
      for (size_t i = 0; i < SettlementRecords::kRecords; ++i) {
        if (records[i] == &record) return records[i]->writes() == start_[i];
      }
      return false;
    };
    // What it tells ahead follows the headers given to it, in their order.
    reading_.upcoming_header = [this](int ahead, nomdat::LqeRecord* row) {
      std::lock_guard lock(mutex_);
      if (ahead < 0 || static_cast<size_t>(ahead) >= jobs_.size()) return false;
      jobs_[static_cast<size_t>(ahead)]->header.put(*row);
      return true;
    };
  }
  ~Beside() { stop(); }
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;

  // Starts the thread, with the run's variables and request as the
  // selection left them.
  void start(const Reading& run) {
    LOC_ = run.LOC;
    reading_.request = run.request;
    thread_ = std::thread([this] { work(); });
  }
  // Gives the jobs, in their order, and wakes the reader once for all.
  void give(std::vector<std::shared_ptr<Job>>& jobs) {
    if (jobs.empty()) return;
    {
      std::lock_guard lock(mutex_);
      for (auto& job : jobs) jobs_.push_back(std::move(job));
    }
    jobs.clear();
    wake_.notify_one();
  }
  // Drops the jobs not begun and returns when the thread has ended; with
  // `interrupt`, the statement it is in the middle of is stopped first.
  void stop(bool interrupt = false) {
    if (interrupt && thread_.joinable()) {
      if (platform::Connection* connection = db_.connection()) connection->interrupt();
    }
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      jobs_.clear();
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void work() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      read(*job);
      {
        std::lock_guard lock(shared_.mutex);
        job->done = true;
      }
      shared_.done.notify_all();
    }
  }

  void read(Job& job) {
    job.header.put(db_.LQE);
    // Each settlement's net starts from nothing, as the run leaves it
    // after taking the one before.
    LOC_.NETO = 0;
    const uint64_t before = reading_.rows_fetched;
    start_ = SettlementRecords::writes(db_);
    job.accepted = reader_.read_header(job.settlement, job.branch_check);
    job.rows = reading_.rows_fetched - before;
    job.cancelled = reading_.cancelled();
    // The header is this settlement's; every other record not written
    // since is left as the run has it.
    const std::array<uint64_t, SettlementRecords::kRecords> now = SettlementRecords::writes(db_);
    uint32_t kept = 0;
    for (size_t i = 1; i < SettlementRecords::kRecords; ++i) {
      if (now[i] == start_[i]) kept |= 1u << i;
    }
    job.settlement.found.kept = kept;
  }

  nomdat::ThreadData db_;
  std::array<uint64_t, SettlementRecords::kRecords> start_{};  // writes when it began
  LocVariables LOC_;
  bool cancelled_ = false;
  Reading reading_;
  SettlementReader reader_;
  Shared& shared_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

class ParallelReader : public SettlementSource {
 public:
  ParallelReader(Reading& run, std::vector<std::unique_ptr<platform::Connection>> connections)
      : run_(run), reader_(run) {
    for (auto& connection : connections) {
      readers_.push_back(std::make_unique<Beside>(std::move(connection), shared_));
    }
    live(this, true);
  }
  ~ParallelReader() override {
    live(this, false);
    for (auto& reader : readers_) reader->stop();
  }

  // An end of the application from a stop: every reader beside a run
  // stops, its statement in progress stopped, before the connections are
  // committed and the process ends under them (an exit hook).
  static void stop_all() {
    std::lock_guard lock(live_mutex());
    for (ParallelReader* walk : live_set()) {
      for (auto& reader : walk->readers_) reader->stop(/*interrupt=*/true);
    }
  }

  void select(Settlement& met) override { reader_.select(met); }

  bool next(Settlement& out) override {
    out.clear();
    if (!started_) start();
    while (!ended_) {
      // Readers that tell their reads ahead get each header as soon as it is
      // walked, so as to tell its reads early. The others get them by
      // halves of the window: each is woken once for a few settlements, not
      // once for each (a wake-up costs about what reading one does there).
      if (!refill_by_halves_ || window_.size() <= readers_.size() * ahead_per_reader() / 2) fill();
      if (window_.empty()) break;
      std::shared_ptr<Job> job = window_.front();
      if (!wait_for(*job)) break;  // cancelled meanwhile
      window_.pop_front();
      // Its rows count toward the event passes, as the run's own reading's
      // would.
      for (uint64_t i = 0; i < job->rows; ++i) {
        if (!count_fetched_row(run_)) break;
      }
      Settlement& read = job->settlement;
      const size_t offset = out.met.size();
      for (ValueFromBefore value : read.from_before) {
        value.met += offset;
        out.from_before.push_back(value);
      }
      if (out.met.empty()) {
        out.met.swap(read.met);
      } else {
        out.met.insert(out.met.end(), std::make_move_iterator(read.met.begin()),
                       std::make_move_iterator(read.met.end()));
      }
      if (job->cancelled) run_.cancel();
      if (!job->accepted) {
        // What the branch check read stays in the buffers, as it does when
        // the run reads alone.
        read.found.put_records(run_.db);
        recycle(std::move(job));
        if (run_.cancelled()) break;
        continue;
      }
      // Swapped, not moved: each side keeps the other's room for the next
      // settlement it is given.
      std::swap(out.found, read.found);
      out.lines.swap(read.lines);
      out.cut_short = read.cut_short || run_.cancelled();
      recycle(std::move(job));
      // A settlement cut short by the cancel ends the walk.
      if (run_.cancelled()) end();
      return true;
    }
    end();
    // What the walk met after its last settlement, and the buffers as it
    // leaves them.
    out.met.insert(out.met.end(), ending_met_.begin(), ending_met_.end());
    ending_met_.clear();
    out.found.take(run_.db, run_.LOC);
    return false;
  }

 private:
  void start() {
    started_ = true;
    branch_check_ = platform::same_text(run_.LOC.TIPO_LIQ, "Clasificado") && run_.LOC.SUC_OZE == 1;
    date_filter_ = run_.LOC.FILTRO_FECHA == 1;
    const platform::Connection* connection = run_.db.connection();
    refill_by_halves_ = connection != nullptr && !connection->reads_ahead();
    for (auto& reader : readers_) reader->start(run_);
  }

  // How many settlements each reader may be ahead of the run.
  size_t ahead_per_reader() const {
    return refill_by_halves_ ? kAheadPerReader : kAheadPerTellingReader;
  }

  // Gives the readers the headers of the walk until each has its share
  // ahead, or the headers end.
  void fill() {
    platform::Table& headers = run_.db.Files.LQE;
    const size_t room = readers_.size() * ahead_per_reader();
    // What each reader is given now, handed over once the window is full.
    giving_.resize(readers_.size());
    struct GiveAtEnd {
      ParallelReader& walk;
      ~GiveAtEnd() {
        for (size_t i = 0; i < walk.readers_.size(); ++i) walk.readers_[i]->give(walk.giving_[i]);
      }
    } give_at_end{*this};
    while (!headers_ended_ && window_.size() < room) {
      if (!headers.next()) {
        // The walk ends at the last header or at a failed fetch, whose stop
        // comes after the settlements before it.
        std::string stop;
        (void)run_.read_failed(headers, "NEXT", &stop);
        if (!stop.empty()) ending_met_.push_back({Met::kStop, stop, 0});
        headers_ended_ = true;
        return;
      }
      run_.start_settlement();
      if (!count_fetched_row(run_)) {
        headers_ended_ = true;
        return;
      }
      if (date_filter_ && run_.db.LQE.F_RETIRO != run_.LOC.F_RETIRO) continue;
      std::shared_ptr<Job> job = fresh_job();
      job->header.take(run_.db.LQE);
      job->branch_check = branch_check_;
      giving_[next_reader_].push_back(job);
      next_reader_ = (next_reader_ + 1) % readers_.size();
      window_.push_back(std::move(job));
    }
  }

  // Waits for `job`, making the run's event passes meanwhile; false when
  // the run was cancelled before it came.
  bool wait_for(Job& job) {
    constexpr auto kPass = std::chrono::milliseconds(100);
    std::unique_lock lock(shared_.mutex);
    while (!job.done) {
      if (shared_.done.wait_for(lock, kPass, [&] { return job.done; })) break;
      lock.unlock();
      if (run_.event_pass) run_.event_pass();
      lock.lock();
      if (run_.cancelled()) return job.done;
    }
    return true;
  }

  // A job to give out: one taken before, with the room its values grew to,
  // or a new one.
  std::shared_ptr<Job> fresh_job() {
    if (spare_.empty()) return std::make_shared<Job>();
    std::shared_ptr<Job> job = std::move(spare_.back());
    spare_.pop_back();
    job->done = job->accepted = job->cancelled = false;
    job->rows = 0;
    job->settlement.clear();
    return job;
  }
  // A job the run has taken; no reader holds it any more.
  void recycle(std::shared_ptr<Job> job) {
    if (spare_.size() < readers_.size() * ahead_per_reader()) spare_.push_back(std::move(job));
  }

  // The walk ends: the readers stop, and what they read ahead is dropped.
  void end() {
    ended_ = true;
    for (auto& reader : readers_) reader->stop();
    window_.clear();
  }

  static std::mutex& live_mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::set<ParallelReader*>& live_set() {
    static std::set<ParallelReader*> walks;
    return walks;
  }
  static void live(ParallelReader* walk, bool alive) {
    // Added after the connections' own hook, so run before it.
    static std::once_flag hook;
    std::call_once(hook, [] { platform::add_exit_hook(&ParallelReader::stop_all); });
    std::lock_guard lock(live_mutex());
    if (alive) {
      live_set().insert(walk);
    } else {
      live_set().erase(walk);
    }
  }

  Reading& run_;
  SettlementReader reader_;  // the selection, on the run's connection
  Shared shared_;
  std::vector<std::unique_ptr<Beside>> readers_;
  std::deque<std::shared_ptr<Job>> window_;  // given out, in the walk's order
  std::vector<std::shared_ptr<Job>> spare_;  // taken, to be given out again
  std::vector<Met> ending_met_;
  std::vector<std::vector<std::shared_ptr<Job>>> giving_;  // by reader, in fill()
  size_t next_reader_ = 0;
  bool started_ = false;
  bool branch_check_ = false;
  bool date_filter_ = false;
  bool refill_by_halves_ = false;
  bool headers_ended_ = false;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<SettlementSource> make_parallel_reader(Reading& reading, int readers,
                                                       std::string* why) {
  why->clear();
  platform::Connection* run = reading.db.connection();
  if (run == nullptr) {
    *why = "no database connection";
    return nullptr;
  }
  std::string snapshot;
  if (platform::Status st = run->export_snapshot(&snapshot); !st.ok()) {
    *why = st.text();
    return nullptr;
  }
  std::vector<std::unique_ptr<platform::Connection>> connections;
  for (int i = 0; i < readers; ++i) {
    std::unique_ptr<platform::Connection> connection;
    platform::Status st = run->open_beside(&connection);
    if (st.ok()) st = connection->begin_in_snapshot(snapshot);
    if (!st.ok()) {
      run->snapshot_shared();
      *why = st.text();
      return nullptr;
    }
    connections.push_back(std::move(connection));
  }
  run->snapshot_shared();
  return std::make_unique<ParallelReader>(reading, std::move(connections));
}

}  // namespace fmdeo
