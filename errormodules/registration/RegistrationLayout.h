// Where an error-string module announces itself: one REG_SZ value under HKEY_LOCAL_MACHINE,
// in the key "Software\Trelvix\ErrorModule\<language tag>", named "ErrStringDll<first>_<second>"
// after the module's two registration numbers, holding the module's full path.
#pragma once

#include "qxfw/WString.h"

namespace errormodule {

inline constexpr char16_t kRegistrationKeyBase[] = u"Software\\Trelvix\\ErrorModule";
inline constexpr char16_t kValueNamePrefix[] = u"ErrStringDll";
// Capacity of the buffer the module's path is read into, in characters.
inline constexpr unsigned kModulePathCapacity = 1000;

// Constants of each module's code; they do not depend on its language.
struct RegistrationNumbers {
  int first;
  int second;
};

// The registration key below HKEY_LOCAL_MACHINE for a language tag.
qxfw::WString RegistrationKeyPath(const qxfw::WString& languageTag);
// The value name for a module's registration numbers.
qxfw::WString RegistrationValueName(RegistrationNumbers numbers);

}  // namespace errormodule
