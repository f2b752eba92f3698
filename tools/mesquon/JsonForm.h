// The JSON form of a measurement: a QXTStructMDFData as one document, and back.
#pragma once

#include <string>

#include "Json.h"
#include "mesquon/QXMDFAccess.h"

namespace mesquon::tool {

// The document that `dump` prints: the structure as Read left it, with Read's result.
std::string ToJson(const QXTStructMDFData& data, bool ok, const QXTStructMDFError& error);

// Builds data from a document as Read would have allocated it. Returns an empty string, or
// the reason naming the place (for example "signals[3].channelIndex: expected an integer").
std::string FromJson(const json::Value& doc, QXTStructMDFData& data);

// Names of the element types and conversion kinds in the JSON form.
const char* ElementTypeName(VARTYPE vt);
const char* ConversionKindName(std::int32_t kind);

}  // namespace mesquon::tool
