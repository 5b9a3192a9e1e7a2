/*
 * Keeps a folder of settlement PDFs with a CSV index, and changes both as one step. The calls go
 * in order: open() takes the lock and restores what an interrupted run left, adding writes PDFs
 * under temporary names, and commit() moves them into place with a new index. Between adding and
 * commit the list of added PDFs is the only record of the temporaries, so abandoning, which the
 * destructor also does, deletes what that list still names. A journal lets a commit that fails
 * midway be undone.
 */
#include "platform/pages/pdf_archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

#include "platform/files/replacement.h"
#include "platform/pages/pdf_workers.h"

namespace platform {

// Trailing blanks of the employee code are dropped, and a byte outside letters, digits, '.', '-'
// and '_' becomes '_' and two hex digits, so the code cannot add a folder to the path: 12 and "A/1
// " give "12-A_2F1.pdf".
std::string archive_file_name(int32_t cns, std::string_view employee) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string name = std::to_string(cns) + "-";
  const size_t end = employee.find_last_not_of(' ');
  employee = end == std::string_view::npos ? std::string_view() : employee.substr(0, end + 1);
  for (unsigned char c : employee) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (plain) {
      name += static_cast<char>(c);
    } else {
      name += '_';
      name += kHex[c >> 4];
      name += kHex[c & 0xF];
    }
  }
  return name + ".pdf";
}

std::string archive_index_header() {
  return "archivo,liquidacion,empleado,nombre,fecha_retiro,neto_pagado,paginas";
}

// A cell holding a comma, a quote or a line break is quoted and its quotes doubled: a"b becomes
// "a""b". The line end is left to the caller.
std::string archive_index_row(const std::vector<std::string>& cells) {
  std::string row;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) row += ',';
    const std::string& cell = cells[i];
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
      row += cell;
      continue;
    }
    row += '"';
    for (char c : cell) {
      if (c == '"') row += '"';
      row += c;
    }
    row += '"';
  }
  return row;
}

// Reads what archive_index_row() writes, line breaks inside quotes included. The first row is
// dropped as the header whatever it holds, and blank lines give no row.
std::vector<std::vector<std::string>> parse_archive_index(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false;
  bool any = false;  // the row has begun
  auto end_row = [&] {
    if (any) {
      row.push_back(std::move(cell));
      rows.push_back(std::move(row));
    }
    // The moves above leave row and cell in an unspecified state; clearing makes them empty for
    // the next row.
    row.clear();
    cell.clear();
    any = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      row.push_back(std::move(cell));
      cell.clear();
      any = true;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      end_row();
    } else {
      cell += c;
      any = true;
    }
  }
  // Ends a last row that has no line break after it; does nothing when the text ended with one.
  end_row();
  if (!rows.empty()) rows.erase(rows.begin());  // the header
  return rows;
}

PdfArchive::PdfArchive(std::string folder) : folder_(std::move(folder)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

PdfArchive::~PdfArchive() { abandon(); }

// Resolves links and relative parts, so that one folder reached by two paths has one name; when
// that fails the name as given is used.
std::string PdfArchive::full_folder() const {
  std::error_code error;
  std::filesystem::path real = std::filesystem::canonical(folder_, error);
  return error ? folder_ : real.string();
}

OutputLock::Outcome PdfArchive::open(int wait_seconds, const OutputLock::Waiting& waiting,
                                     Status* st, bool* recovered) {
  *recovered = false;
  struct stat info {};
  const int error = ::stat(folder_.c_str(), &info) != 0 ? errno
                    : !S_ISDIR(info.st_mode)            ? ENOTDIR
                                                        : 0;
  if (error != 0) {
    *st = Status::io("cannot write the archive " + folder_ + ": " + std::strerror(error));
    return OutputLock::Outcome::kFailed;
  }
  // The lock comes before the recovery and the clearing of temporaries, since both change files
  // that another run holding it may be using.
  const OutputLock::Outcome outcome = lock_.acquire(base(), wait_seconds, waiting, st);
  if (outcome != OutputLock::Outcome::kHeld) return outcome;
  if (Status back = Replacement::recover(base(), recovered); !back.ok()) {
    *st = back;
    return OutputLock::Outcome::kFailed;
  }
  remove_leftover_temporaries(base());
  remove_leftover_temporaries_of(folder_, ".pdf");
  return outcome;
}

Status PdfArchive::add(const ArchivedSettlement& settlement, const PageSource& source,
                       const DocumentInfo& info, const std::string& title) {
  std::string failed;
  return add_all({Item{settlement, title}}, source, info, 1, nullptr, &failed);
}

Status PdfArchive::add_all(const std::vector<Item>& items, const PageSource& source,
                           const DocumentInfo& info, int workers, const std::function<bool()>& tick,
                           std::string* failed_file) {
  std::set<std::string> names;
  // Names from earlier calls count too: two PDFs of one name in a commit would replace each other.
  for (const Added& earlier : added_) names.insert(earlier.file);
  std::vector<Added> done(items.size());
  std::vector<PdfJob> jobs(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    Added& added = done[i];
    added.settlement = item.settlement;
    added.file = archive_file_name(item.settlement.cns, item.settlement.employee);
    if (!names.insert(added.file).second) {
      *failed_file = folder_ + "/" + added.file;
      return Status::invalid("cannot write " + *failed_file +
                             ": two settlements of this run have that file name");
    }
    PdfJob& job = jobs[i];
    job.target = folder_ + "/" + added.file;
    // first_page counts from 1, a PageSource from 0: page 4 is index 3.
    job.first = item.settlement.first_page - 1;
    job.pages = item.settlement.pages;
    job.title = item.title;
  }
  std::vector<std::string> temporaries;
  size_t failed_job = 0;
  const Status st = write_pdfs_apart(jobs, info, source, workers, tick, &temporaries, &failed_job);
  if (!st.ok()) {
    *failed_file = failed_job < jobs.size() ? jobs[failed_job].target : folder_;
    return st;
  }
  // Only when all jobs have succeeded do they join added_, so a failed call leaves the earlier
  // additions as they were.
  for (size_t i = 0; i < done.size(); ++i) {
    done[i].temporary = std::move(temporaries[i]);
    added_.push_back(std::move(done[i]));
  }
  return Status();
}

void PdfArchive::abandon() {
  for (Added& added : added_) {
    // An empty name means that commit() has already renamed the file to its target, which is not
    // to be deleted here.
    if (!added.temporary.empty()) ::unlink(added.temporary.c_str());
  }
  added_.clear();
}

namespace {

// True for whatever has that name, a folder or a dangling link included, because lstat does not
// follow links.
bool is_file(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A missing file reads as empty text with success, which is how a first commit finds no earlier
// index.
Status read_whole(const std::string& path, std::string* text) {
  text->clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return Status();
    return Status::io("cannot read " + path + ": " + std::strerror(errno));
  }
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return Status::io("cannot read " + path + ": " + std::strerror(errno));
  return Status();
}

}  // namespace

// Builds the new index beside the old one, then journals the change, puts each old file aside and
// renames the new one over its name. A failure before the journal's own commit restores the old
// files and drops the new ones.
Status PdfArchive::commit(std::string* failed_file) {
  const std::string index = folder_ + "/" + kArchiveIndexName;
  *failed_file = index;
  // The rows of the earlier index whose files stay.
  std::string earlier;
  // read_whole() judges a failed open by errno, which a stream need not set; a stale value could
  // pass for a missing file.
  errno = 0;
  if (Status st = read_whole(index, &earlier); !st.ok()) {
    abandon();
    return st;
  }
  std::set<std::string> replaced;
  for (const Added& added : added_) replaced.insert(added.file);
  std::vector<std::vector<std::string>> rows;
  std::set<std::string> listed;
  for (std::vector<std::string>& row : parse_archive_index(earlier)) {
    // A name with a slash would point outside the folder.
    if (row.empty() || row[0].empty() || row[0].find('/') != std::string::npos) continue;
    // A PDF of this run gets a new row below, and of two rows for one file the first stays.
    if (replaced.count(row[0]) != 0 || listed.count(row[0]) != 0) continue;
    if (!is_file(folder_ + "/" + row[0])) continue;
    listed.insert(row[0]);
    rows.push_back(std::move(row));
  }
  for (const Added& added : added_) {
    const ArchivedSettlement& s = added.settlement;
    listed.insert(added.file);
    rows.push_back({added.file, std::to_string(s.cns), s.employee, s.name, s.retirement, s.net_paid,
                    std::to_string(s.pages)});
  }
  // A PDF that no row names is listed by its name alone.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.') || !name.ends_with(".pdf") || listed.count(name) != 0) continue;
    if (!entry.is_regular_file(ec)) continue;
    listed.insert(name);
    // Seven cells, to match the header's columns.
    rows.push_back({name, "", "", "", "", "", ""});
  }
  // Names compare as text, so "10-A.pdf" comes before "9-A.pdf".
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.front() < b.front(); });

  NewFile index_file;
  Status st = index_file.create(index, NewFile::kOwnerOnly);
  std::string text = archive_index_header() + "\r\n";
  for (const auto& row : rows) text += archive_index_row(row) + "\r\n";
  if (st.ok()) st = index_file.write(text);
  if (st.ok()) st = index_file.finish(NewFile::kLeftToCaller);
  if (!st.ok()) {
    abandon();
    return st;
  }

  Replacement replacement(base());
  for (const Added& added : added_) {
    const std::string target = folder_ + "/" + added.file;
    // The position in this list is the number that put_aside_file() takes below: the PDFs in the
    // order of added_, then the index at added_.size().
    replacement.add_file(target, is_file(target));
  }
  replacement.add_file(index, is_file(index));
  auto give_up = [&](const std::string& file, const Status& failure) {
    replacement.undo();
    abandon();
    index_file.discard();
    *failed_file = file;
    return failure;
  };
  if (st = replacement.begin(Replacement::kFlushedByCaller); !st.ok()) {
    return give_up(journal_name(base()), st);
  }
  // Comes before the first rename, so that the new contents and the journal are flushed before any
  // old file is moved.
  if (st = sync_file_system_of(index); !st.ok()) return give_up(index, st);
  for (size_t i = 0; i < added_.size(); ++i) {
    Added& pdf = added_[i];
    const std::string target = folder_ + "/" + pdf.file;
    // The old file must be put aside first, as rename would overwrite it and leave undo() nothing
    // to bring back.
    st = replacement.put_aside_file(i);
    if (st.ok() && std::rename(pdf.temporary.c_str(), target.c_str()) != 0) {
      st = Status::io("cannot write " + target + ": " + std::strerror(errno));
    }
    if (!st.ok()) return give_up(target, st);
    pdf.temporary.clear();
  }
  // The index goes last, when each PDF it names is in place.
  st = replacement.put_aside_file(added_.size());
  if (st.ok()) st = index_file.rename(NewFile::kLeftToCaller);
  if (st.ok()) st = sync_folder_of(index);
  if (!st.ok()) return give_up(index, st);
  if (st = replacement.commit(); !st.ok()) {
    // The PDFs have all been renamed by now, so there are no temporaries to delete and the list is
    // just emptied.
    added_.clear();
    *failed_file = journal_name(base());
    return st;
  }
  added_.clear();
  return Status();
}

}  // namespace platform
