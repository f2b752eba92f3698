#include "mesquon/QXMDFAccess.h"
#include "ReadMeasurementFile.h"
#include "WriteMeasurementFile.h"

// Mesquon keeps no per-module framework data (no resources, no resource chain), so the
// module-state switch that exported operations take is not needed here.

QXCMDFAccess::QXCMDFAccess() = default;
QXCMDFAccess::QXCMDFAccess(const QXCMDFAccess&) = default;
QXCMDFAccess& QXCMDFAccess::operator=(const QXCMDFAccess&) { return *this; }
QXCMDFAccess::~QXCMDFAccess() = default;

bool QXCMDFAccess::Read(const qxfw::WString& path, QXTStructMDFData* data, QXTStructMDFError* error) {
  return mesquon::ReadMeasurementFile(path, *data, *error) == 0;
}

bool QXCMDFAccess::Write(const qxfw::WString& path, QXTStructMDFData* data, QXTStructMDFError* error) {
  return mesquon::WriteMeasurementFile(path, *data, *error) == 0;
}
