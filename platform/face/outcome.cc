#include "platform/face/outcome.h"

namespace platform {
namespace {

thread_local bool incomplete_run = false;

}  // namespace

void mark_run_incomplete() { incomplete_run = true; }
bool run_incomplete() { return incomplete_run; }
void reset_run_outcome() { incomplete_run = false; }

}  // namespace platform
