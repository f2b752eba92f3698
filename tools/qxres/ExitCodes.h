// What qxres reports to its caller.
#pragma once

namespace qxres {

enum ExitCode : int {
  kSuccess = 0,
  kNotFound = 1,      // no such resource, string or export
  kBadArguments = 2,  // the usage text is printed
  kLoadFailed = 3,    // the module could not be loaded
  kWriteFailed = 4,   // the output file could not be written
  kMalformed = 5,     // the resource's data is not what its type promises
};

}  // namespace qxres
