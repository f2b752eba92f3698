// Writes the standard MDF 4 files (support/Mdf4Files.h) into a directory, one per data form, and
// the file of every conversion type and the VLSD files, for the command-line checks: mdf4_samples DIR.
#include <algorithm>
#include <filesystem>
#include <iostream>

#include "Mdf4Files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: mdf4_samples DIR\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  mdftest::Conversions().Save(dir / "conversions.mf4");
  for (const auto& [name, image] : mdftest::VlsdForms()) image.Save(dir / (name + ".mf4"));
  mdftest::HalfFloats().Save(dir / "half.mf4");
  mdftest::InvalidValues().Save(dir / "invalid.mf4");
  mdftest::RemoteMaster().Save(dir / "remote.mf4");
  // Channels that all take bytes of the record, as 3.x channels do.
  const std::vector<unsigned char> records = mdftest::Records();
  mdftest::Standard(410, [&](mdftest::Mdf4Image& m) { return m.Dt(records); }, mdftest::kRecords, false)
      .Save(dir / "stored.mf4");
  for (const auto& [name, image] : mdftest::StandardForms()) {
    image.Save(dir / (name + ".mf4"));
    if (name != "dz") continue;
    // The same file with the middle of its compressed bytes spoiled.
    mdftest::Mdf4Image broken = image;
    const std::string marker = "##DZ";
    const auto at = std::search(broken.bytes.begin(), broken.bytes.end(), marker.begin(), marker.end());
    for (std::size_t i = 60; i < 70; ++i) at[static_cast<std::ptrdiff_t>(i)] ^= 0x5A;
    broken.Save(dir / "broken.mf4");
  }
  return 0;
}
