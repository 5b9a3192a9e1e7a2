/*
 * Looks up the program's texts with gettext under a locale that differs from the process's only in
 * its messages. tr() and trn() hold a UserLanguage during the lookup, which binds the domain on
 * first use, switches the calling thread's locale and puts it back on return.
 */
#include "platform/own_texts.h"

#include <dlfcn.h>
#include <libintl.h>
#include <locale.h>

#include <clocale>
#include <mutex>

namespace platform {
namespace {

constexpr char kDomain[] = "fmdeo";

}  // namespace

std::string catalogue_folder() {
  Dl_info info{};
  std::string folder = ".";
  if (dladdr(reinterpret_cast<void*>(&catalogue_folder), &info) != 0 && info.dli_fname != nullptr) {
    std::string self = info.dli_fname;
    // A library at /a/lib/x.so gives the folder /a/lib; a path without a slash keeps ".".
    size_t slash = self.rfind('/');
    if (slash != std::string::npos) folder = self.substr(0, slash);
  }
  return folder + "/" FMDEO_LOCALEDIR_FROM_LIBDIR;
}

namespace {

// The thread's current locale with LC_MESSAGES the user's; null when the
// user's cannot be had (then nothing is translated).
locale_t users_messages() {
  static locale_t users = [] {
    locale_t base = duplocale(LC_GLOBAL_LOCALE);
    if (base == nullptr) return locale_t{};
    // On success newlocale() takes over base; on failure base is still ours to free. The result is
    // kept for the life of the process.
    locale_t made = newlocale(LC_MESSAGES_MASK, "", base);
    if (made == nullptr) freelocale(base);
    return made;
  }();
  return users;
}

}  // namespace

void use_users_language() {
  static std::once_flag once;
  std::call_once(once, [] {
    bindtextdomain(kDomain, catalogue_folder().c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
    users_messages();
  });
}

UserLanguage::UserLanguage() {
  use_users_language();
  if (locale_t users = users_messages(); users != nullptr) previous_ = uselocale(users);
}

// Nested objects must end in reverse order, since each restores the locale it found.
UserLanguage::~UserLanguage() {
  if (previous_ != nullptr) uselocale(static_cast<locale_t>(previous_));
}

const char* tr(const char* english) {
  UserLanguage language;
  return dgettext(kDomain, english);
}

const char* trn(const char* singular, const char* plural, unsigned long n) {
  UserLanguage language;
  return dngettext(kDomain, singular, plural, n);
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  size_t at = 0;
  while (at < pattern.size()) {
    size_t mark = pattern.find("{}", at);
    // When the arguments run out, later "{}" marks stay as written; spare arguments are ignored.
    // "{} of {}" with "2" and "5" gives "2 of 5".
    if (mark == std::string_view::npos || next == args.end()) {
      out.append(pattern.substr(at));
      break;
    }
    out.append(pattern.substr(at, mark - at));
    out.append(*next++);
    at = mark + 2;
  }
  return out;
}

}  // namespace platform
