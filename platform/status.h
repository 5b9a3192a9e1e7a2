// Status: what a call that can fail leaves behind. Either ok, or a code that
// says what kind of failure it was and the whole text to show a person (the
// driver's own message, the file and the system's reason). Every platform
// and host call that can fail returns one; callers test ok() and pass the
// text on whole.
//
//   platform::Status st = write_wmf(page, path);
//   if (!st.ok()) return st;
#ifndef PLATFORM_STATUS_H_
#define PLATFORM_STATUS_H_

#include <string>
#include <string_view>
#include <utility>

namespace platform {

class [[nodiscard]] Status {
 public:
  enum class Code {
    kOk,
    kDatabase,     // the database refused or failed a call
    kIo,           // a file could not be read or written
    kInvalid,      // a value or an argument that cannot be used
    kInterrupted,  // stopped by a cancel or a signal
  };

  Status() = default;
  static Status ok_status() { return Status(); }
  static Status database(std::string text) { return Status(Code::kDatabase, std::move(text)); }
  static Status io(std::string text) { return Status(Code::kIo, std::move(text)); }
  static Status invalid(std::string text) { return Status(Code::kInvalid, std::move(text)); }
  static Status interrupted(std::string text) {
    return Status(Code::kInterrupted, std::move(text));
  }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  const std::string& text() const { return text_; }

  // The same failure with a context put in front: "cannot write T.wqx: " + text.
  Status prefixed(std::string_view context) const {
    if (ok()) return *this;
    return Status(code_, std::string(context) + text_);
  }

 private:
  Status(Code code, std::string text) : code_(code), text_(std::move(text)) {}

  Code code_ = Code::kOk;
  std::string text_;
};

}  // namespace platform

#endif  // PLATFORM_STATUS_H_
