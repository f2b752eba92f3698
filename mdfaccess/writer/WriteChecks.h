// What Write refuses before it creates anything: structures whose indices, counts or sample
// buffers would make it read outside the caller's memory, and values that the file's fields
// cannot carry without lying about the layout.
#pragma once

#include <string>

#include "mesquon/QXMDFAccess.h"

namespace mesquon {

// Empty when the structure can be written; otherwise the first reason, naming the place
// (for example "signals[3].channelIndex out of range").
std::string CheckStructure(const QXTStructMDFData& data);

// Whether the encoder reads a buffer of this sample type (and so needs one of full length).
bool EncoderReadsSamples(VARTYPE vt);

}  // namespace mesquon
