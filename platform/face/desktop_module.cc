/*
 * Finds the desktop module's file, loads it, looks up its factory by name and calls that to get a
 * face, writing a reason at whichever step fails.
 */
#include "platform/face/desktop_module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// A variable that is set but empty counts as absent.
bool set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

using Factory = decltype(&fmdeo_desktop_face);

}  // namespace

bool display_present() { return set("DISPLAY") || set("WAYLAND_DISPLAY"); }

std::string desktop_module_path() {
  if (set("FMDEO_DESKTOP_MODULE")) return std::getenv("FMDEO_DESKTOP_MODULE");
  // Beside this library, wherever it lies.
  Dl_info info{};
  std::string folder = ".";
  // Asks the loader which file holds this very function; a bare file name without a slash leaves
  // the folder at ".".
  if (dladdr(reinterpret_cast<void*>(&desktop_module_path), &info) != 0 &&
      info.dli_fname != nullptr) {
    std::string self = info.dli_fname;
    size_t slash = self.rfind('/');
    if (slash != std::string::npos) folder = self.substr(0, slash);
  }
  return folder + "/fmdeo/fmdeo-desktop.so";
}

std::unique_ptr<Face> load_desktop_face(std::string* why) {
  const std::string path = desktop_module_path();
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* error = dlerror();
    *why = error != nullptr ? error : "cannot load " + path;
    return nullptr;
  }
  void* symbol = dlsym(module, kDesktopFactory);
  if (symbol == nullptr) {
    *why = path + " has no " + kDesktopFactory;
    return nullptr;
  }
  Factory make;
  // Copies the bits because a direct cast from an object pointer to a function pointer is only
  // conditionally supported.
  std::memcpy(&make, &symbol, sizeof make);
  std::string reason;
  std::unique_ptr<Face> face(make(kFaceVersion, &reason));
  if (!face) *why = path + ": " + (reason.empty() ? "the face could not be made" : reason);
  return face;
}

}  // namespace platform
