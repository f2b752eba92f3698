#include "RegistrationLayout.h"

namespace errormodule {

qxfw::WString RegistrationKeyPath(const qxfw::WString& languageTag) {
  qxfw::WString path(kRegistrationKeyBase);
  path += u"\\";
  path += languageTag;
  return path;
}

qxfw::WString RegistrationValueName(RegistrationNumbers numbers) {
  qxfw::WString first;
  qxfw::WString second;
  first.Format(u"%d", numbers.first);
  second.Format(u"_%d", numbers.second);
  return qxfw::WString(kValueNamePrefix) + first + second;
}

}  // namespace errormodule
