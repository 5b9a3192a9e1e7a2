// Page files: whatever bytes a page file holds, load_page refuses them or gives
// a page that saves back to the same bytes and that the metafile writer turns
// into a well-formed placeable metafile.
//
// Input: one mode byte, then the file. With bit 0 of the mode set, the file's
// FNV-1a checksum is appended to the bytes, so that most inputs get past the
// checksum and into the parser.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/pages/page.h"
#include "platform/pages/page_writers.h"
#include "platform/pages/wmf_records.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

namespace fs = std::filesystem;
namespace wmf = platform::wmf;

// One folder for the run; the page file and its copy are rewritten for every
// input, and the folder goes when the run ends.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "fmdeo-fuzz-page-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string file(const char* name) const { return (dir_ / name).string(); }

 private:
  fs::path dir_;
};

const Scratch& the_scratch() {
  static const Scratch scratch;
  return scratch;
}

uint32_t fnv1a(std::string_view bytes) {
  uint32_t h = 2166136261u;
  for (unsigned char b : bytes) {
    h ^= b;
    h *= 16777619u;
  }
  return h;
}

void append_u32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t u16_at(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | (uint32_t{static_cast<unsigned char>(b[at + 1])} << 8);
}
uint32_t u32_at(const std::string& b, size_t at) {
  return u16_at(b, at) | (u16_at(b, at + 2) << 16);
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The placeable header, the metafile header and the records, whose sizes in
// words add up to the size in the header.
void check_metafile(const std::string& bytes, const platform::Page& page) {
  const size_t h = wmf::kPlaceableSize;
  FUZZ_CHECK(bytes.size() >= wmf::kRecordsAt + wmf::kRecordHeaderSize);
  FUZZ_CHECK(bytes.size() % 2 == 0);
  FUZZ_CHECK(u32_at(bytes, 0) == wmf::kPlaceableKey);
  uint32_t checksum = 0;
  for (size_t i = 0; i < wmf::kPlaceableChecksumAt; i += 2) checksum ^= u16_at(bytes, i);
  FUZZ_CHECK(u16_at(bytes, wmf::kPlaceableChecksumAt) == checksum);
  // The right and bottom edges: the page's width and height.
  const uint32_t right = u16_at(bytes, wmf::kPlaceableRightAt);
  const uint32_t bottom = u16_at(bytes, wmf::kPlaceableBottomAt);
  FUZZ_CHECK(right >= 1 && right <= 32767);
  FUZZ_CHECK(bottom >= 1 && bottom <= 32767);
  FUZZ_CHECK(u16_at(bytes, h) == wmf::kMemoryMetafile && u16_at(bytes, h + 2) == wmf::kHeaderWords);
  const uint32_t words = u32_at(bytes, h + wmf::kHeaderSizeAt);
  FUZZ_CHECK(words == (bytes.size() - h) / 2);
  const uint32_t max_record = u32_at(bytes, h + wmf::kHeaderMaxRecordAt);

  size_t at = wmf::kRecordsAt;
  uint32_t largest = 0;
  size_t texts = 0;
  uint32_t function = 0;
  while (at < bytes.size()) {
    FUZZ_CHECK(bytes.size() - at >= wmf::kRecordHeaderSize);
    const uint32_t size = u32_at(bytes, at);
    FUZZ_CHECK(size >= wmf::kRecordMinWords && size <= (bytes.size() - at) / 2);
    function = u16_at(bytes, at + 4);
    if (function == wmf::kMetaExtTextOut) ++texts;
    largest = std::max(largest, size);
    at += size_t{size} * 2;
  }
  FUZZ_CHECK(function == wmf::kMetaEof);  // the last record is the end of file
  FUZZ_CHECK(largest == max_record);
  FUZZ_CHECK(texts <= page.items.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool seal = (data[0] & 1) != 0;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (seal) append_u32(&bytes, fnv1a(bytes));

  const std::string path = the_scratch().file("page");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
  }
  platform::Page page;
  const platform::Status loaded = platform::load_page(path, &page);
  if (!loaded.ok()) {
    FUZZ_CHECK(!loaded.text().empty());
    return 0;
  }

  // The format has no slack: a page that loads saves to the very same bytes.
  const std::string copy = the_scratch().file("copy");
  FUZZ_CHECK(platform::save_page(page, copy).ok());
  FUZZ_CHECK(read_all(copy) == bytes);

  check_metafile(platform::wmf_bytes(page), page);
  return 0;
}
