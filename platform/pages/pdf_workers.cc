#include "platform/pages/pdf_workers.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "platform/files/new_file.h"

namespace platform {
namespace {

// How long workers asked to stop may take before they are killed.
constexpr auto kStopGrace = std::chrono::seconds(5);
// How long a worker may stay silent: a PDF takes it milliseconds, so one
// that tells nothing for this long is stuck (a lock another thread of the
// host held when it was forked, say) and is ended, its PDF a failure,
// rather than keeping the run waiting for ever.
std::atomic<std::chrono::milliseconds::rep> silent_at_most_ms{60'000};
constexpr auto kTickEvery = std::chrono::milliseconds(100);

// What the workers and their parent share, in one anonymous shared mapping.
struct Shared {
  std::atomic<uint64_t> next{0};  // the next job to take
  // Set by the parent: the workers take no more jobs and drop the one at
  // hand.
  std::atomic<bool> stop{false};
  // Each worker's job at hand, or kNone: the job a worker that died was on.
  std::atomic<uint64_t> current[kMaxPdfWorkers];
  // The file each worker may have created and not yet told of (empty
  // when none), for the parent to remove when the worker dies: read only
  // once the worker has ended.
  char creating[kMaxPdfWorkers][PATH_MAX];
};
constexpr uint64_t kNone = UINT64_MAX;
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "shared between processes, the atomics must not need a lock");

// A worker's word on one job: this header, then `length` bytes: the
// temporary file written (code kOk) or the text of the failure.
struct Header {
  uint64_t job;
  uint32_t code;  // Status::Code
  uint32_t length;
};

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool tell(int out, uint64_t job, const Status& st, const std::string& text) {
  std::string message(sizeof(Header), '\0');
  const Header header{job, static_cast<uint32_t>(st.code()), static_cast<uint32_t>(text.size())};
  std::memcpy(message.data(), &header, sizeof header);
  message += text;
  return write_all(out, message.data(), message.size());
}

// The PDF's bytes into a new file named `prefix` and a suffix of the job,
// created exclusively, readable by its owner alone; *name: the file, named
// in `creating` before it exists.
Status create_file(const std::string& target, const std::string& prefix, uint64_t job,
                   const std::string& bytes, char (&creating)[PATH_MAX], std::string* name) {
  int fd = -1;
  errno = 0;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    *name = prefix + "w" + std::to_string(job) + (attempt > 0 ? "-" + std::to_string(attempt) : "");
    if (name->size() >= PATH_MAX) {
      errno = ENAMETOOLONG;
      break;
    }
    std::memcpy(creating, name->c_str(), name->size() + 1);
    fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  auto failure = [&](int error) {
    return Status::io("cannot write the PDF file " + target + ": " + std::strerror(error));
  };
  if (fd < 0) {
    const int error = errno != 0 ? errno : EEXIST;
    creating[0] = '\0';
    return failure(error);
  }
  const bool written = write_all(fd, bytes.data(), bytes.size());
  int error = written ? 0 : errno == 0 ? EIO : errno;
  // close() can report the failure of a write that a network file system
  // had kept back.
  if (::close(fd) != 0 && errno != EINTR && error == 0) error = errno;
  if (error == 0) return Status();
  ::unlink(name->c_str());
  creating[0] = '\0';
  return failure(error);
}

// A worker's life: jobs taken from the counter until none is left or the
// parent says stop; each job's outcome told through `out`. False: it
// could not tell its parent, or a job failed.
bool work(size_t slot, int out, const std::vector<PdfJob>& jobs, const DocumentInfo& info,
          const std::vector<std::string>& prefixes, const PageSource& source, Shared& shared) {
  PdfSeries series;
  std::string bytes;
  PdfDocument document;
  document.info = info;
  document.outline.resize(1);
  document.outline[0].page = 1;
  for (;;) {
    if (shared.stop) return true;
    const uint64_t job = shared.next.fetch_add(1);
    if (job >= jobs.size()) return true;
    shared.current[slot] = job;
    const PdfJob& pdf = jobs[job];
    document.outline[0].title = pdf.title;
    std::string name;
    Status st = series.write(
        pdf.pages,
        [&](int index, Page* page) {
          if (shared.stop) return Status::interrupted("stopped");
          return source(pdf.first + index, page);
        },
        document, pdf.target, &bytes);
    if (st.ok()) {
      st = create_file(pdf.target, prefixes[job], job, bytes, shared.creating[slot], &name);
    }
    if (!st.ok()) {
      if (shared.stop) return true;  // the parent has stopped the work
      tell(out, job, st, st.text());
      return false;
    }
    if (!tell(out, job, st, name)) {
      ::unlink(name.c_str());
      return false;
    }
    shared.creating[slot][0] = '\0';
    shared.current[slot] = kNone;
  }
}

// The worker's side of the fork: never returns.
[[noreturn]] void be_worker(size_t slot, int out, pid_t parent, const std::vector<PdfJob>& jobs,
                            const DocumentInfo& info, const std::vector<std::string>& prefixes,
                            const PageSource& source, Shared& shared, const sigset_t& mask) {
  // The parent answers Ctrl-C and the termination signals, and tells the
  // workers to stop; a parent that is gone takes them along.
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(s, SIG_IGN);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(1);
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  bool ok = false;
  try {
    ok = work(slot, out, jobs, info, prefixes, source, shared);
  } catch (const std::exception& e) {
    const uint64_t job = shared.current[slot];
    if (job != kNone) {
      tell(out, job, Status::io(""),
           "cannot write the PDF file " + jobs[job].target + ": " + e.what());
    }
  }
  ::_exit(ok ? 0 : 1);
}

struct Worker {
  pid_t pid = -1;
  int in = -1;         // the read end of its pipe; -1 once it closed
  std::string buffer;  // what came and is not yet a whole message
  bool told_failure = false;
  std::chrono::steady_clock::time_point heard{std::chrono::steady_clock::now()};
  bool silenced = false;  // ended for its silence
};

// How a worker ended, for a failure that it did not tell.
std::string ending(int status) {
  if (WIFSIGNALED(status)) {
    const char* name = ::sigabbrev_np(WTERMSIG(status));
    return "its writer process ended by signal " + std::to_string(WTERMSIG(status)) +
           (name != nullptr ? std::string(" (SIG") + name + ")" : std::string());
  }
  return "its writer process ended with status " + std::to_string(WEXITSTATUS(status));
}

// A failure told by a worker, as the worker had it.
Status status_of(uint32_t code, std::string text) {
  switch (static_cast<Status::Code>(code)) {
    case Status::Code::kDatabase:
      return Status::database(std::move(text));
    case Status::Code::kInvalid:
      return Status::invalid(std::move(text));
    case Status::Code::kInterrupted:
      return Status::interrupted(std::move(text));
    default:
      return Status::io(std::move(text));
  }
}

Status cannot_start(int error) {
  return Status::io(std::string("cannot start the archive's writers: ") + std::strerror(error));
}

// The parent's side: the workers started, followed until the last has
// ended, and what they left.
class Writers {
 public:
  Writers(const std::vector<PdfJob>& jobs, const DocumentInfo& info, const PageSource& source,
          Shared& shared, std::vector<std::string>& temporaries)
      : jobs_(jobs), info_(info), source_(source), shared_(shared), temporaries_(temporaries) {
    prefixes_.reserve(jobs.size());
    for (const PdfJob& job : jobs) prefixes_.push_back(temporary_prefix(job.target));
  }

  // Forks up to `count` workers; fewer do the work all the same. A failure
  // when none started.
  Status start(size_t count);
  // Reads what the workers tell until every one has ended, asking `tick`
  // about ten times a second.
  void follow(const std::function<bool()>& tick);
  // What came of it; on a failure every temporary is removed.
  Status result(size_t* failed_job);

 private:
  void take_messages(Worker& w);
  void ended(size_t slot);
  void failed(size_t job, Status st);
  void stop();

  const std::vector<PdfJob>& jobs_;
  const DocumentInfo& info_;
  const PageSource& source_;
  Shared& shared_;
  std::vector<std::string>& temporaries_;
  std::vector<std::string> prefixes_;  // of each job's temporary file
  std::vector<Worker> workers_;
  Status failure_;
  size_t failed_at_ = 0;
  bool cancelled_ = false;
  std::chrono::steady_clock::time_point stop_deadline_{};
};

Status Writers::start(size_t count) {
  // A signal that comes while a worker starts is the parent's, after it.
  sigset_t block, mask;
  sigemptyset(&block);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, s);
  pthread_sigmask(SIG_BLOCK, &block, &mask);
  const pid_t parent = ::getpid();
  int error = 0;
  workers_.reserve(count);
  for (size_t slot = 0; slot < count && error == 0; ++slot) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
      error = errno;
      break;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_fds[0]);
      for (const Worker& other : workers_) ::close(other.in);
      be_worker(slot, pipe_fds[1], parent, jobs_, info_, prefixes_, source_, shared_, mask);
    }
    error = pid < 0 ? errno : 0;
    ::close(pipe_fds[1]);
    if (pid < 0) {
      ::close(pipe_fds[0]);
    } else {
      workers_.push_back(Worker{pid, pipe_fds[0], {}, false});
    }
  }
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  return workers_.empty() ? cannot_start(error) : Status();
}

void Writers::follow(const std::function<bool()>& tick) {
  auto last_tick = std::chrono::steady_clock::now();
  std::vector<pollfd> polled;
  std::vector<char> chunk(64 * 1024);
  for (;;) {
    polled.clear();
    for (const Worker& w : workers_) {
      if (w.in >= 0) polled.push_back(pollfd{w.in, POLLIN, 0});
    }
    if (polled.empty()) return;
    if (::poll(polled.data(), polled.size(), static_cast<int>(kTickEvery.count())) < 0 &&
        errno != EINTR) {
      failed(jobs_.size(), Status::io(std::string("cannot follow the archive's writers: ") +
                                      std::strerror(errno)));
    }
    for (const pollfd& p : polled) {
      if (p.revents == 0) continue;
      const auto slot =
          static_cast<size_t>(std::find_if(workers_.begin(), workers_.end(),
                                           [&](const Worker& w) { return w.in == p.fd; }) -
                              workers_.begin());
      Worker& w = workers_[slot];
      const ssize_t n = ::read(w.in, chunk.data(), chunk.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n > 0) {
        w.heard = std::chrono::steady_clock::now();
        w.buffer.append(chunk.data(), static_cast<size_t>(n));
        take_messages(w);
      } else {
        ended(slot);  // it closed its end
      }
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last_tick >= kTickEvery) {
      last_tick = now;
      if (!cancelled_ && tick && !tick()) {
        cancelled_ = true;
        stop();
      }
    }
    // Workers that do not stop in time, or stay silent too long, are ended.
    const bool past_stop =
        stop_deadline_ != std::chrono::steady_clock::time_point{} && now > stop_deadline_;
    const std::chrono::milliseconds silent_at_most(silent_at_most_ms.load());
    for (Worker& w : workers_) {
      if (w.pid <= 0 || w.in < 0) continue;
      const bool silent = now - w.heard > silent_at_most;
      if (past_stop || silent) {
        w.silenced = w.silenced || (silent && !past_stop);
        ::kill(w.pid, SIGKILL);
      }
    }
  }
}

void Writers::take_messages(Worker& w) {
  size_t at = 0;
  Header header;
  while (w.buffer.size() - at >= sizeof header) {
    std::memcpy(&header, w.buffer.data() + at, sizeof header);
    if (w.buffer.size() - at - sizeof header < header.length) break;
    std::string text = w.buffer.substr(at + sizeof header, header.length);
    at += sizeof header + header.length;
    if (header.job >= jobs_.size()) continue;
    if (static_cast<Status::Code>(header.code) == Status::Code::kOk) {
      temporaries_[header.job] = std::move(text);
    } else {
      w.told_failure = true;
      failed(header.job, status_of(header.code, std::move(text)));
    }
  }
  w.buffer.erase(0, at);
}

void Writers::ended(size_t slot) {
  Worker& w = workers_[slot];
  ::close(w.in);
  w.in = -1;
  // With SIGCHLD ignored (by a host) there is no status to wait for: a
  // worker that ended early shows as a PDF that was not told of.
  int status = 0;
  while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
  }
  w.pid = -1;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  // A file it had begun and not told of.
  if (shared_.creating[slot][0] != '\0') ::unlink(shared_.creating[slot]);
  if (w.told_failure || shared_.stop) return;
  const uint64_t job = shared_.current[slot];
  const std::string why = w.silenced ? "its writer process gave no sign of life for " +
                                           std::to_string(silent_at_most_ms.load() / 1000) +
                                           " s and was ended"
                                     : ending(status);
  if (job < jobs_.size()) {
    failed(job, Status::io("cannot write the PDF file " + jobs_[job].target + ": " + why));
  } else {
    failed(jobs_.size(), Status::io("cannot write the archive's PDFs: " + why));
  }
}

void Writers::failed(size_t job, Status st) {
  if (failure_.ok() || job < failed_at_) {
    failed_at_ = job;
    failure_ = std::move(st);
  }
  stop();
}

void Writers::stop() {
  if (stop_deadline_ == std::chrono::steady_clock::time_point{}) {
    stop_deadline_ = std::chrono::steady_clock::now() + kStopGrace;
  }
  shared_.stop = true;
}

Status Writers::result(size_t* failed_job) {
  *failed_job = jobs_.size();
  const bool whole = !shared_.stop && std::none_of(temporaries_.begin(), temporaries_.end(),
                                                   [](const std::string& t) { return t.empty(); });
  if (whole) return Status();
  for (std::string& temporary : temporaries_) {
    if (!temporary.empty()) ::unlink(temporary.c_str());
    temporary.clear();
  }
  if (!failure_.ok()) {
    *failed_job = failed_at_;
    return failure_;
  }
  if (cancelled_) return Status::interrupted("the archive's PDFs were not written: cancelled");
  return Status::io("cannot write the archive's PDFs: their writers did not tell of them all");
}

}  // namespace

void set_pdf_worker_silence_limit(std::chrono::milliseconds limit) {
  silent_at_most_ms.store(limit.count());
}

Status write_pdfs_apart(const std::vector<PdfJob>& jobs, const DocumentInfo& info,
                        const PageSource& source, int workers, const std::function<bool()>& tick,
                        std::vector<std::string>* temporaries, size_t* failed_job) {
  temporaries->assign(jobs.size(), std::string());
  *failed_job = jobs.size();
  if (jobs.empty()) return Status();
  // Asked here first, so that what the source reads is ready before the
  // workers copy this process.
  {
    Page page;
    if (Status st = source(jobs[0].first, &page); !st.ok()) {
      *failed_job = 0;
      return st;
    }
  }
  void* mapping =
      ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return cannot_start(errno);
  Shared& shared = *new (mapping) Shared;
  for (size_t slot = 0; slot < kMaxPdfWorkers; ++slot) {
    shared.current[slot] = kNone;
    shared.creating[slot][0] = '\0';
  }
  Status st;
  {
    Writers writers(jobs, info, source, shared, *temporaries);
    const auto count = static_cast<size_t>(
        std::clamp<int64_t>(workers, 1, std::min<int64_t>(kMaxPdfWorkers, jobs.size())));
    st = writers.start(count);
    if (st.ok()) {
      writers.follow(tick);
      st = writers.result(failed_job);
    }
  }
  shared.~Shared();
  ::munmap(mapping, sizeof(Shared));
  return st;
}

}  // namespace platform
