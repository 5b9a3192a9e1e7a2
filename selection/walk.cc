// Placeholder until the settlement loop lands.
#include "procedure/run.h"

namespace fmdeo {

void Run::PROCESA_LQE() {}

}  // namespace fmdeo
