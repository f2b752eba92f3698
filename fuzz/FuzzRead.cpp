// Any bytes at all, handed to Read through a real file as a host does: Read must come back
// with a status and a structure the host can walk and release, never crash or hang. A second
// Read of the same file must give the same outcome: nothing a failed call leaves behind in
// the library may change what the next call sees.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzSupport.h"

namespace {

struct Outcome {
  bool ok;
  std::int32_t code;
  std::u16string message;
  std::int32_t signals, timeVectors, channels;
  std::uint64_t digest;
  bool operator==(const Outcome&) const = default;
};

Outcome ReadOnce(const std::filesystem::path& path) {
  QXTStructMDFData data;
  QXTStructMDFError error;
  Outcome o{};
  o.ok = QXCMDFAccess::Read(qxfuzz::WidePath(path), &data, &error);
  if (o.ok) QX_FUZZ_EXPECT(error.code == mesquon::kStatusOk || error.code == mesquon::kStatusDgChainShort);
  else QX_FUZZ_EXPECT(error.code != mesquon::kStatusOk);
  QX_FUZZ_EXPECT(mesquon::StatusMeaning(error.code) != std::string("unknown status"));
  // Codes that are never reported.
  QX_FUZZ_EXPECT(error.code != mesquon::kStatusSurplusRecord && error.code != mesquon::kStatusCnDataTypeUnsupported &&
                 error.code != mesquon::kStatusNotCc && error.code != mesquon::kStatusFileCreateFailed);
  o.code = error.code;
  o.message = error.message.str();
  o.signals = data.signalCount;
  o.timeVectors = data.timeVectorCount;
  o.channels = data.channelCount;
  o.digest = qxfuzz::TouchStructure(data);
  // A conversion the library cannot carry fails the read.
  if (o.ok)
    for (std::int32_t c = 0; c < data.channelCount; ++c) QX_FUZZ_EXPECT(data.channels[c].conversionKind != Unsupported);
  qxfuzz::ReleaseAll(data);
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const qxfuzz::ScratchFile scratch("read.mdf");
  const std::filesystem::path& path = scratch.path;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  }
  const Outcome first = ReadOnce(path);
  const Outcome second = ReadOnce(path);
  QX_FUZZ_EXPECT(first == second);
  return 0;
}
