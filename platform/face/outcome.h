// The outcome of the run in progress on this thread: a run that showed a
// failure is incomplete. The procedure marks it as it goes; the host program
// reads it when the call has returned (exit status 4).
#ifndef PLATFORM_FACE_OUTCOME_H_
#define PLATFORM_FACE_OUTCOME_H_

namespace platform {

void mark_run_incomplete();
bool run_incomplete();
void reset_run_outcome();

}  // namespace platform

#endif  // PLATFORM_FACE_OUTCOME_H_
