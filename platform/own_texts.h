// The program's own texts in the user's language: the help, the usage
// errors and the desktop windows' own labels. They are written once, in
// English, where they are used, and gettext translates them from the
// catalogue of the "fmdeo" domain (po/*.po, installed as
// share/locale/LANG/LC_MESSAGES/fmdeo.mo and found relative to the platform
// library, in the build folder too). The form's texts and the run's
// messages are not own texts: they stay as the form gives them.
//
// The process stays in the C locale: the run formats numbers and compares
// texts there, and the system's reasons in its messages (strerror, the
// loader's) stay as they are. Only the program's own texts, and a toolkit's
// while a UserLanguage lives, follow the user's LC_MESSAGES.
//
//   platform::use_users_language();
//   std::cout << platform::tr("Print") << '\n';                   // "Imprimir"
//   platform::fill(platform::trn("{} page", "{} pages", n), {"33"});  // "33 páginas"
#ifndef PLATFORM_OWN_TEXTS_H_
#define PLATFORM_OWN_TEXTS_H_

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

// Reads the user's LC_MESSAGES from the environment, as every desktop
// program does, and binds the domain to its catalogue folder (UTF-8). Once
// is enough; later calls do nothing.
void use_users_language();

// While it lives, the calling thread's messages (gettext, for every domain:
// a toolkit's dialogs too) are in the user's language; the other categories
// stay those of the thread. Nests.
class UserLanguage {
 public:
  UserLanguage();
  ~UserLanguage();
  UserLanguage(const UserLanguage&) = delete;
  UserLanguage& operator=(const UserLanguage&) = delete;

 private:
  void* previous_ = nullptr;  // the thread's locale_t before
};
// The catalogue folder, relative to the platform library.
std::string catalogue_folder();

// The translation of `english`, or `english` itself.
const char* tr(const char* english);
// The translation chosen by the number n (the language's plural forms).
const char* trn(const char* singular, const char* plural, unsigned long n);
// The pattern with each "{}" replaced by the next argument.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace platform

#endif  // PLATFORM_OWN_TEXTS_H_
