/*
 * Owns the process's single face; replacing it destroys the old one, so earlier references from
 * face() dangle.
 */
#include "platform/face/face.h"

#include <utility>

namespace platform {
namespace {

std::unique_ptr<Face>& current() {
  static std::unique_ptr<Face> face = make_silent_face({});
  return face;
}

}  // namespace

void set_face(std::unique_ptr<Face> face) { current() = std::move(face); }

Face& face() { return *current(); }

}  // namespace platform
