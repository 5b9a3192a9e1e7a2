// The printer: any destination word that names no other destination. The
// pages go through the preview, which prints them when asked; nothing else
// is prepared or written.
#include "output/destination.h"

namespace fmdeo {

namespace {

class Printer : public Destination {
 public:
  bool writes_files() const override { return false; }
};

}  // namespace

std::unique_ptr<Destination> make_printer() { return std::make_unique<Printer>(); }

}  // namespace fmdeo
