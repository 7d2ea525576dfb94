// On POSIX systems the default text encoding is the codeset of the locale that
// the environment names (LC_ALL, LC_CTYPE, LANG). newlocale is used instead of
// setlocale so that the program's global locale is never changed from a worker.

#include <langinfo.h>
#include <locale.h>

#include <string_view>

#include "default_encoding.h"

namespace ferrith {
namespace {

std::string locale_codeset() {
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return {};
  std::string codeset = nl_langinfo_l(CODESET, loc);
  freelocale(loc);
  return codeset;
}

}  // namespace

const std::string& system_default_encoding() {
  static const std::string encoding = [] {
    std::string codeset = locale_codeset();
    // The C locale names plain ASCII; files are UTF-8 on such systems.
    if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII")
      return std::string("UTF-8");
    return codeset;
  }();
  return encoding;
}

}  // namespace ferrith
