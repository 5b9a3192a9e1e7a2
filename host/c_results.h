// How the C interface of fmdeo_host.h reports: every function runs its body
// through guarded(), which keeps the calling thread's last failure text and
// turns whatever the body throws into FMDEO_HOST_FAILED, so that nothing
// crosses the C boundary but a result.
#ifndef HOST_C_RESULTS_H_
#define HOST_C_RESULTS_H_

#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "host/fmdeo_host.h"

namespace nomhost {

// The calling thread's last failure text ("" after a success).
std::string& last_error();

// Keeps `text` as the last failure and returns `result`.
int fail(int result, std::string_view text) noexcept;

// Runs `body` (which returns a result); a success clears the last failure.
template <typename Body>
int guarded(Body&& body) noexcept {
  try {
    const int result = body();
    if (result == FMDEO_HOST_OK) last_error().clear();
    return result;
  } catch (const std::bad_alloc&) {
    return fail(FMDEO_HOST_FAILED, "out of memory");
  } catch (const std::exception& e) {
    return fail(FMDEO_HOST_FAILED, e.what());
  } catch (...) {
    return fail(FMDEO_HOST_FAILED, "unexpected failure");
  }
}

// A NULL text as "what" is refused with a message naming it.
int null_text(const char* what) noexcept;

// A value longer than its global or field: refused naming it and its limit.
int too_long(std::string_view what, std::string_view value, size_t limit);

// Copies `value` out as fmdeo_host.h says for texts read back.
int copy_out(std::string_view value, char* buffer, size_t size, size_t* length);

}  // namespace nomhost

#endif  // HOST_C_RESULTS_H_
