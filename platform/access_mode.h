// Access modes of tables and text files (the host's convention): the low
// nibble is read 0 / write 1 / read-write 2, the high nibble the share mode.
#ifndef PLATFORM_ACCESS_MODE_H_
#define PLATFORM_ACCESS_MODE_H_

namespace platform {

inline constexpr int kReadOnly = 0x00;
inline constexpr int kReadWrite = 0x02;
inline constexpr int kDenyAll = 0x10;
inline constexpr int kDenyWrite = 0x20;
inline constexpr int kDenyNone = 0x40;
inline constexpr int kOpenReadWrite = kReadWrite | kDenyWrite;  // 0x22
inline constexpr int kOpenReadOnly = kReadOnly | kDenyNone;     // 0x40

}  // namespace platform

#endif  // PLATFORM_ACCESS_MODE_H_
