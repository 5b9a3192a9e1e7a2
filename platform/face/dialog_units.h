// Dialog units: the measure in which a dialog's size and its controls'
// places are given. A horizontal unit is a quarter of the average width of
// the dialog font's letters, a vertical unit an eighth of its height; the
// font is fontconfig's match for the face that the dialog names.
#ifndef PLATFORM_FACE_DIALOG_UNITS_H_
#define PLATFORM_FACE_DIALOG_UNITS_H_

#include <string>

namespace platform {

struct DialogBaseUnits {
  std::string family;  // the face fontconfig chose for the named one
  int x = 0;           // average letter width, pixels
  int y = 0;           // font height, pixels
  int px_x(int units) const { return (units * x + 2) / 4; }
  int px_y(int units) const { return (units * y + 4) / 8; }
};

// The base units of face at `points` on a screen of `dpi` dots per inch.
DialogBaseUnits dialog_base_units(const std::string& face, int points, double dpi);

}  // namespace platform

#endif  // PLATFORM_FACE_DIALOG_UNITS_H_
