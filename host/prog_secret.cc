/*
 * Finds the arguments that carry a known database string and masks the password spans inside argv
 * itself, keeping each argument's length.
 */
#include "host/prog_secret.h"

#include <cstring>
#include <string>

#include "platform/db/conninfo.h"

namespace hostprog {

void hide_passwords(int argc, char** argv, std::initializer_list<std::string_view> databases) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    for (std::string_view db : databases) {
      if (db.empty()) continue;
      size_t offset;
      if (arg == db) {
        // The first '=' must stand right before the database string, since a URI may contain
        // further ones; the size test demands at least one character of option name.
        offset = 0;
      } else if (arg.size() > db.size() + 3 && arg.substr(0, 2) == "--" &&
                 arg.substr(arg.size() - db.size()) == db &&
                 arg.find('=') == arg.size() - db.size() - 1) {
        offset = arg.size() - db.size();  // --db=URI, --trace-db=URI
      } else {
        continue;
      }
      for (auto [begin, end] : platform::password_spans(db)) {
        std::memset(argv[i] + offset + begin, '*', end - begin);
      }
      break;
    }
  }
}

}  // namespace hostprog
