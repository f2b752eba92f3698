// Dovrelle: the XCP device's error texts, in English.
#include "ModuleRegistration.h"

namespace errormodule {
const RegistrationNumbers kModuleRegistrationNumbers{6, 40};
}  // namespace errormodule
