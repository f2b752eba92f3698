// The command's arguments as UTF-16, whatever the system's narrow code page.
#pragma once

#include <string>
#include <vector>

namespace qxres {

std::vector<std::u16string> CommandArguments(int argc, char** argv);

}  // namespace qxres
