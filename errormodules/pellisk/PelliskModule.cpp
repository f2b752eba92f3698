// Pellisk: the XCP-on-USB device's error texts, in French.
#include "ModuleRegistration.h"

namespace errormodule {
const RegistrationNumbers kModuleRegistrationNumbers{6, 170};
}  // namespace errormodule
