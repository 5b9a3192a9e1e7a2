// Golden files: outputs compared whole with files stored under tests/golden/.
//
// To record them again on purpose (after a change of the printed form, the
// export or the events that is meant), run scripts/golden-record.sh, or run
// the tests with FMDEO_GOLDEN_RECORD=1 in the environment: every compared
// output is then written over its stored file and the comparison passes.
// Review the change with `git diff tests/golden` before committing it.
#ifndef TESTS_SUPPORT_GOLDEN_H_
#define TESTS_SUPPORT_GOLDEN_H_

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// True when FMDEO_GOLDEN_RECORD is set to anything but "" or "0".
bool recording_golden();

// Success when `actual` equals tests/golden/<name> byte for byte (or when
// recording, after storing it). Otherwise the failure holds the unified diff
// from the stored file to `actual`, and the command that records it anew.
::testing::AssertionResult matches_golden(const std::string& name, const std::string& actual);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_GOLDEN_H_
