// Text for a terminal. Texts from the database or a filter can hold control
// characters that a terminal would obey (ESC sequences that move the cursor,
// retitle the window or rewrite what is shown, BEL); before such a text goes
// to a terminal its control characters are shown as escapes instead.
#ifndef PLATFORM_FACE_TERMINAL_TEXT_H_
#define PLATFORM_FACE_TERMINAL_TEXT_H_

#include <string>
#include <string_view>

namespace platform {

// The text with every control character but line feed and tab written as
// "\xNN" (C0 controls, DEL) or "\u00NN" (the C1 controls U+0080 to U+009F
// in UTF-8). "\x1b[2J" comes out as the six characters \x1b[2J.
std::string escape_controls(std::string_view text);

}  // namespace platform

#endif  // PLATFORM_FACE_TERMINAL_TEXT_H_
