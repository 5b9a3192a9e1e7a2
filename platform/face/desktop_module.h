// The desktop face, from the module that holds it (desktop/): loaded with
// dlopen only when it is chosen, so that GTK is neither linked into the
// platform nor mapped by a run that shows no window, and a machine without
// the desktop package runs everything else.
//
// The module is fmdeo/fmdeo-desktop.so in the folder of the platform library
// (the build folder and an installation alike); FMDEO_DESKTOP_MODULE names
// another file. It exports one function, fmdeo_desktop_face (below), which
// opens the display and makes the face, or gives null and the reason.
#ifndef PLATFORM_FACE_DESKTOP_MODULE_H_
#define PLATFORM_FACE_DESKTOP_MODULE_H_

#include <memory>
#include <string>

#include "platform/face/face.h"

namespace platform {

// Changes whenever the Face interface does: a module of another version is
// refused rather than called.
inline constexpr int kFaceVersion = 4;
inline constexpr char kDesktopFactory[] = "fmdeo_desktop_face";

// True when a display is there to open (DISPLAY or WAYLAND_DISPLAY set).
bool display_present();
// The module's path as load_desktop_face() looks for it.
std::string desktop_module_path();
// Loads the module and makes its face, which opens the display; null with
// *why (naming the module and the cause) when it cannot. The module stays
// loaded for the rest of the process.
std::unique_ptr<Face> load_desktop_face(std::string* why);

}  // namespace platform

// The module's factory (kDesktopFactory); the caller owns the face it gives.
extern "C" platform::Face* fmdeo_desktop_face(int version, std::string* why);

#endif  // PLATFORM_FACE_DESKTOP_MODULE_H_
