#pragma once

#include "mesquon/QXMDFAccess.h"

namespace mesquon {

// The write driver: 0 on success, non-zero when the file cannot be created or the structure
// cannot be written safely (error->code 258). data is only read.
int WriteMeasurementFile(const qxfw::WString& path, const QXTStructMDFData& data, QXTStructMDFError& error);

}  // namespace mesquon
