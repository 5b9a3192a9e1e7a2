/*
 * Reads a finished workbook back from disk and returns the first thing found wrong with it, or an
 * ok status. The work runs from the end of the file inwards: the end record gives the directory,
 * the directory gives the entries, and the local headers give the place of the data. Each step
 * leans on bounds the one before has proved, so their order matters. The sheet then passes through
 * fixed buffers piece by piece, while running totals of size, CRC-32 and rows build up and are
 * compared at the end. Nothing here changes the file.
 */
#include "platform/pages/workbook_verify.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace platform {
namespace {

constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint32_t kDirectoryEntry = 0x02014b50;
constexpr uint32_t kLocalHeader = 0x04034b50;
// These three are the fixed parts of the records; names, extra fields and comments of varying
// length come after them and are added where they are read.
constexpr size_t kEndBytes = 22;
constexpr size_t kEntryBytes = 46;
constexpr size_t kLocalBytes = 30;
// With this bit set, the CRC-32 and sizes follow the data, so the local header need not hold them.
constexpr uint16_t kDataDescriptorFlag = 0x0008;

// What a reader needs to open the workbook and show its sheet.
constexpr const char* kRequired[] = {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                     "xl/_rels/workbook.xml.rels", "xl/styles.xml"};

// The space at the end keeps other tags that begin alike, such as <rowBreaks, out of the count.
constexpr std::string_view kRowStart = "<row ";
constexpr std::string_view kRowsStart = "<sheetData>";
constexpr std::string_view kNoRows = "<sheetData/>";
constexpr std::string_view kRowsEnd = "</sheetData>";
constexpr std::string_view kSheetEnd = "</worksheet>";
// How far into the sheet its rows must begin, and how much of its end is
// kept to find where they end: the parts before and after them are short.
constexpr uint64_t kHeadLimit = 1 << 20;
// The closing tag of the rows must lie within this many last bytes, or the sheet is reported as
// having rows with no end.
constexpr size_t kTailBytes = 16 * 1024;

// Zip numbers are little-endian: the bytes 50 4b give 0x4b50. Reading byte by byte works at any
// alignment and on any host.
uint16_t u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The bytes are widened before the shift, since a top byte of 0x80 or more shifted by 24 would not
// fit an int.
uint32_t u32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

Status broken(const std::string& what) {
  return Status::io("the finished file is not whole: " + what);
}

// One directory entry. Sizes and offsets come from 32-bit fields but are kept in 64 bits, so that
// adding them cannot wrap. `data` stays 0 until check_entries fills it in.
struct Entry {
  std::string name;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t packed = 0;
  uint64_t size = 0;
  uint64_t local = 0;
  uint64_t data = 0;  // where its bytes begin, after the local header
};

// Owns the descriptor, hence no copies. Reads name their own offset and move no shared file
// position, so they can come in any order.
class Reader {
 public:
  explicit Reader(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  ~Reader() {
    if (fd_ >= 0) ::close(fd_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The reason comes from errno as the constructor left it, so this must be called before anything
  // else can change it.
  Status opened() const {
    return fd_ >= 0 ? Status() : Status::io("cannot read " + path_ + ": " + std::strerror(errno));
  }
  Status size(uint64_t* bytes) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      return Status::io("cannot read " + path_ + ": " + std::strerror(errno));
    }
    *bytes = static_cast<uint64_t>(st.st_size);
    return Status();
  }
  // Exactly `count` bytes at `offset`; a file that ends before is broken.
  Status read(uint64_t offset, size_t count, unsigned char* into) const {
    // pread may give fewer bytes than asked, so the loop goes on from where it stopped. A count of
    // 0 succeeds without reading.
    size_t done = 0;
    while (done < count) {
      ssize_t n = ::pread(fd_, into + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Status::io("cannot read " + path_ + ": " + std::strerror(errno));
      if (n == 0) return broken("it ends inside one of its parts");
      done += static_cast<size_t>(n);
    }
    return Status();
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// The end of central directory record: where the directory is and how
// many entries it has. No archive comment is written, but one is allowed.
Status find_directory(const Reader& file, uint64_t size, uint64_t* at, uint64_t* bytes,
                      uint64_t* entries) {
  // Without this test the subtractions below would wrap around.
  if (size < kEndBytes) return broken("it is too short to be a zip file");
  // A comment's length is a 16-bit number, so the record begins at most 22 + 65535 = 65557 bytes
  // before the end.
  const size_t tail = static_cast<size_t>(std::min<uint64_t>(size, kEndBytes + 0xFFFF));
  std::vector<unsigned char> end(tail);
  if (Status st = file.read(size - tail, tail, end.data()); !st.ok()) return st;
  // Goes backwards from the last place the record fits. The decrement happens in the condition, so
  // p = 0 is tried too: with a 22-byte file p starts at 1 and the body sees 0.
  for (size_t p = tail - kEndBytes + 1; p-- > 0;) {
    const unsigned char* e = end.data() + p;
    // The signature could also turn up by chance inside a comment; a true record's comment length
    // reaches exactly to the end of the file.
    if (u32(e) != kEndOfDirectory || p + kEndBytes + u16(e + 20) != tail) continue;
    if (u16(e + 4) != 0 || u16(e + 6) != 0 || u16(e + 8) != u16(e + 10)) {
      return broken("its zip directory speaks of other disks");
    }
    *entries = u16(e + 10);
    *bytes = u32(e + 12);
    const uint64_t offset = u32(e + 16);
    // All bits set is the zip format's mark for a value kept in a separate 64-bit record.
    if (offset == 0xFFFFFFFF || *bytes == 0xFFFFFFFF || *entries == 0xFFFF) {
      return broken("its zip directory needs 64-bit sizes, which a workbook of one sheet does not");
    }
    *at = offset;
    // The directory must end where this record begins. In a 1000-byte file without a comment the
    // record is at 978, so offset plus length must be 978. This also keeps the directory inside
    // the file, which bounds the buffer read_entries allocates.
    if (offset + *bytes != size - tail + p) {
      return broken("its zip directory is not where its end says");
    }
    return Status();
  }
  return broken("it has no end of zip directory");
}

Status read_entries(const Reader& file, uint64_t at, uint64_t bytes, uint64_t count,
                    std::vector<Entry>* entries) {
  std::vector<unsigned char> dir(static_cast<size_t>(bytes));
  if (Status st = file.read(at, dir.size(), dir.data()); !st.ok()) return st;
  size_t p = 0;
  for (uint64_t i = 0; i < count; ++i) {
    // The length is tested first, so the signature is not read past the end of the buffer.
    if (p + kEntryBytes > dir.size() || u32(&dir[p]) != kDirectoryEntry) {
      return broken("its zip directory has fewer entries than its end says");
    }
    const unsigned char* e = &dir[p];
    Entry entry;
    entry.flags = u16(e + 8);
    entry.method = u16(e + 10);
    entry.crc = u32(e + 16);
    entry.packed = u32(e + 20);
    entry.size = u32(e + 24);
    entry.local = u32(e + 42);
    const size_t name = u16(e + 28);
    // The extra field and the entry's comment are not used, but they must be stepped over to reach
    // the next entry.
    const size_t more = static_cast<size_t>(u16(e + 30)) + u16(e + 32);
    if (p + kEntryBytes + name + more > dir.size()) {
      return broken("its zip directory ends inside an entry");
    }
    entry.name.assign(reinterpret_cast<const char*>(e + kEntryBytes), name);
    p += kEntryBytes + name + more;
    entries->push_back(std::move(entry));
  }
  // The count and the byte length have to tell the same story: entries that stop short of the end
  // are refused as well.
  if (p != dir.size()) return broken("its zip directory holds more than its entries");
  return Status();
}

// Each entry's local header agrees with the directory, and its bytes lie
// between its header and the next entry's (or the directory).
Status check_entries(const Reader& file, uint64_t directory, std::vector<Entry>* entries) {
  for (Entry& e : *entries) {
    unsigned char h[kLocalBytes];
    // The whole fixed header must come before the directory, so the read below stays among the
    // parts.
    if (e.local + kLocalBytes > directory) return broken("the part " + e.name + " is missing");
    if (Status st = file.read(e.local, sizeof h, h); !st.ok()) return st;
    const size_t name = u16(h + 26);
    const size_t extra = u16(h + 28);
    std::string local_name(name, '\0');
    // The lengths are compared before the name is read; a failed read of the name is reported as a
    // misplaced part too.
    if (u32(h) != kLocalHeader || name != e.name.size() ||
        !file.read(e.local + kLocalBytes, name, reinterpret_cast<unsigned char*>(local_name.data()))
             .ok() ||
        local_name != e.name) {
      return broken("the part " + e.name + " is not where its zip directory says");
    }
    // The method must agree in both places, whatever the flag says; the CRC-32 and sizes are
    // compared only when the local header is meant to hold them.
    if (u16(h + 8) != e.method ||
        ((e.flags & kDataDescriptorFlag) == 0 &&
         (u32(h + 14) != e.crc || u32(h + 18) != e.packed || u32(h + 22) != e.size))) {
      return broken("the sizes of the part " + e.name + " disagree");
    }
    if (e.method != 0 && e.method != Z_DEFLATED) {
      return broken("the part " + e.name + " is packed in an unknown way");
    }
    // The extra field's length is taken from the local header, as it may differ from the
    // directory's. A header at 100 with a 19-byte name and no extra field puts the data at 149.
    e.data = e.local + kLocalBytes + name + extra;
  }
  // The directory may list entries in another order than they lie in the file, so pointers are
  // sorted and the list itself keeps its order.
  std::vector<const Entry*> by_place;
  for (const Entry& e : *entries) by_place.push_back(&e);
  std::sort(by_place.begin(), by_place.end(),
            [](const Entry* a, const Entry* b) { return a->local < b->local; });
  for (size_t i = 0; i < by_place.size(); ++i) {
    const uint64_t limit = i + 1 < by_place.size() ? by_place[i + 1]->local : directory;
    // A gap is allowed, as a data descriptor may stand there. Two entries with the same offset
    // fail, because data begins at least 30 bytes after its header.
    if (by_place[i]->data + by_place[i]->packed > limit) {
      return broken("the part " + by_place[i]->name + " runs into what follows it");
    }
  }
  return Status();
}

// Inflates the sheet from its first byte to its last, with its CRC-32, and
// counts its rows on the way.
class SheetReader {
 public:
  // Keeps references only, so the file and the entry must outlive it. The totals are not reset, so
  // one object serves for one read.
  SheetReader(const Reader& file, const Entry& entry) : file_(file), entry_(entry) {}

  Status read(const ExpectedSheet& expected) {
    z_stream z{};
    // Negative window bits mean a raw deflate stream without zlib's header and trailer, which is
    // how zip stores it. A stored entry uses the same z_stream just for its buffer pointers.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return Status::io("cannot inflate: out of memory");
    Status st = inflate_all(z);
    // Comes before the status is looked at, so that zlib's memory is released on failure too.
    inflateEnd(&z);
    if (!st.ok()) return st;
    const std::string& name = entry_.name;
    if (size_ != entry_.size || crc_ != entry_.crc) {
      return broken("the part " + name + " does not hold what its zip directory says");
    }
    if (rows_begin_ < 0) return broken("the sheet has no rows element");
    std::string_view tail(tail_);
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' ')) {
      tail.remove_suffix(1);
    }
    if (!tail.ends_with(kSheetEnd)) return broken("the sheet ends before its closing tag");
    int64_t rows_end = rows_begin_;
    if (!empty_rows_) {
      const size_t end = tail_.rfind(kRowsEnd);
      if (end == std::string::npos) return broken("the sheet's rows have no end");
      // Turns a position in the tail into one in the sheet: with 100000 bytes in all, a tail of
      // 16384 and the tag at 16000 in it, the rows end at 99616.
      rows_end = static_cast<int64_t>(size_ - tail_.size() + end);
    }
    if (rows_ != expected.rows) {
      return broken("the sheet holds " + std::to_string(rows_) + " rows, not " +
                    std::to_string(expected.rows));
    }
    // The writer passes the length of its rows file here, or -1 when it had none to measure, and
    // then the comparison is skipped.
    if (expected.row_bytes >= 0 && rows_end - rows_begin_ != expected.row_bytes) {
      return broken("the sheet's rows are " + std::to_string(rows_end - rows_begin_) +
                    " bytes, not the " + std::to_string(expected.row_bytes) + " written");
    }
    return Status();
  }

 private:
  Status inflate_all(z_stream& z) {
    // The buffers have a fixed size, so memory does not grow with the sheet.
    std::vector<unsigned char> in(1 << 20);
    std::vector<unsigned char> out(1 << 18);
    uint64_t offset = entry_.data;
    uint64_t left = entry_.packed;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
      if (z.avail_in == 0) {
        if (left == 0) return broken("the part " + entry_.name + " ends before its data");
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, in.size()));
        if (Status st = file_.read(offset, n, in.data()); !st.ok()) return st;
        offset += n;
        left -= n;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n);
      }
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      result = entry_.method == 0 ? stored(z) : ::inflate(&z, Z_NO_FLUSH);
      // Z_BUF_ERROR means only that this call could make no progress; the next round brings more
      // input or a fresh output buffer.
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
        return broken("the part " + entry_.name + " does not inflate" +
                      (z.msg ? std::string(" (") + z.msg + ")" : std::string()));
      }
      take(std::string_view(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out));
      // Stored bytes carry no end mark, so the entry ends when its packed length is used up. A
      // full 1 MiB of input takes four rounds of the 256 KiB output buffer.
      if (entry_.method == 0 && left == 0 && z.avail_in == 0) result = Z_STREAM_END;
    }
    // The deflate stream closed before the length given in the directory was used up.
    if (left != 0 || z.avail_in != 0) {
      return broken("the part " + entry_.name + " holds more than its data");
    }
    return Status();
  }

  // An entry stored as it is: its bytes move from `in` to `out`.
  static int stored(z_stream& z) {
    const uInt n = std::min(z.avail_in, z.avail_out);
    std::memcpy(z.next_out, z.next_in, n);
    z.next_in += n;
    z.avail_in -= n;
    z.next_out += n;
    z.avail_out -= n;
    return Z_OK;
  }

  // The next piece of the sheet.
  void take(std::string_view piece) {
    if (piece.empty()) return;
    crc_ = static_cast<uint32_t>(
        crc32(crc_, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size())));
    // A row's start that spans two pieces begins in the bytes carried
    // from before; one wholly inside the piece is found in it.
    const size_t keep = kRowStart.size() - 1;
    // Holds at most four bytes from each side, so a five-byte match here must cross the border and
    // is not counted again below. If one piece ends in "<ro" and the next begins with "w r=", only
    // the seam shows the tag.
    std::string seam = carry_;
    seam.append(piece.substr(0, std::min(piece.size(), keep)));
    for (size_t at = seam.find(kRowStart); at != std::string::npos;
         at = seam.find(kRowStart, at + 1)) {
      ++rows_;
    }
    const char* end = piece.data() + piece.size();
    for (const char* p = piece.data();
         (p = static_cast<const char*>(
              memmem(p, static_cast<size_t>(end - p), kRowStart.data(), kRowStart.size())));
         ++p) {
      ++rows_;
    }
    // Adding to the old bytes before trimming lets a tag spread over several very short pieces
    // still be found.
    carry_.append(piece.substr(piece.size() - std::min(piece.size(), keep)));
    carry_.erase(0, carry_.size() - std::min(carry_.size(), keep));
    if (rows_begin_ < 0 && size_ < kHeadLimit) {
      // `head_` gathers the sheet from its first byte, so a position in it is a position in the
      // sheet, and a tag split between pieces becomes whole.
      head_.append(piece.substr(0, static_cast<size_t>(kHeadLimit - size_)));
      if (size_t at = head_.find(kRowsStart); at != std::string::npos) {
        // Points just past the tag: found at 400, its 11 characters make the rows begin at 411.
        rows_begin_ = static_cast<int64_t>(at + kRowsStart.size());
      } else if (head_.find(kNoRows) != std::string::npos) {
        rows_begin_ = static_cast<int64_t>(head_.find(kNoRows));
        empty_rows_ = true;
      }
      // Once the beginning is known the head is no longer needed, and later pieces skip this
      // block.
      if (rows_begin_ >= 0) head_.clear();
    }
    if (piece.size() >= kTailBytes) {
      tail_.assign(piece.substr(piece.size() - kTailBytes));
    } else {
      tail_.append(piece);
      if (tail_.size() > kTailBytes) tail_.erase(0, tail_.size() - kTailBytes);
    }
    // Goes last: until here `size_` is the offset at which this piece begins, which the head's
    // limit relies on.
    size_ += piece.size();
  }

  const Reader& file_;
  const Entry& entry_;
  uint64_t size_ = 0;
  uint32_t crc_ = 0;
  int64_t rows_ = 0;
  // Stays -1 until the rows element is found, and read() takes that as a sheet without one.
  int64_t rows_begin_ = -1;
  bool empty_rows_ = false;
  std::string carry_;
  std::string head_;
  std::string tail_;
};

}  // namespace

Status verify_workbook_file(const std::string& path, const ExpectedSheet& sheet) {
  Reader file(path);
  if (Status st = file.opened(); !st.ok()) return st;
  uint64_t size = 0;
  uint64_t directory = 0;
  uint64_t directory_bytes = 0;
  uint64_t count = 0;
  std::vector<Entry> entries;
  if (Status st = file.size(&size); !st.ok()) return st;
  if (Status st = find_directory(file, size, &directory, &directory_bytes, &count); !st.ok()) {
    return st;
  }
  if (Status st = read_entries(file, directory, directory_bytes, count, &entries); !st.ok()) {
    return st;
  }
  if (Status st = check_entries(file, directory, &entries); !st.ok()) return st;
  // The pointers it returns lead into `entries`, which must not grow or shrink from here on.
  auto find = [&entries](std::string_view name) -> const Entry* {
    const Entry* found = nullptr;
    for (const Entry& e : entries) {
      if (e.name != name) continue;
      if (found) return nullptr;  // twice is as bad as never
      found = &e;
    }
    return found;
  };
  for (const char* name : kRequired) {
    if (!find(name)) return broken(std::string("the part ") + name + " is missing");
  }
  const Entry* rows = find(sheet.entry);
  if (!rows) return broken("the part " + sheet.entry + " is missing");
  return SheetReader(file, *rows).read(sheet);
}

}  // namespace platform
