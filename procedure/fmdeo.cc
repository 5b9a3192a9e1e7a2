#include "procedure/fmdeo.h"

#include <exception>
#include <iostream>

#include "procedure/run.h"

extern "C" void FMDEO() {
  // Nothing may cross the export: a programming error ends the run with a
  // note on standard error, and the host goes on.
  try {
    fmdeo::Run run;
    run.execute();
  } catch (const std::exception& e) {
    std::cerr << "FMDEO: internal error: " << e.what() << '\n';
  } catch (...) {
    std::cerr << "FMDEO: internal error\n";
  }
}
