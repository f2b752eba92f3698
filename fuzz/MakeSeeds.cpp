// Writes the seed corpus of the reader's fuzz target into the folder given: small valid files
// (sorted, unsorted with one and two record IDs, every data type and conversion, written by
// Write in both versions), the sorted file cut short at every block boundary, and every
// crafted file of the hostile-input tests. Into a second folder, where given, the crafted files
// of the budget test at their smallest (for the budget fuzz target).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BudgetFiles.h"
#include "CompactFiles.h"
#include "HostileFiles.h"
#include "Mdf4Files.h"
#include "Mdf4Input.h"
#include "WriteHelpers.h"

namespace {

using namespace mdftest;

void Save(const std::filesystem::path& dir, const std::string& name, const std::vector<unsigned char>& bytes) {
  MdfImage m;
  m.bytes = bytes;
  m.Save(dir / (name + ".mdf"));
}

// A file name made of what a case is: letters and digits, the rest as '-', at most 60.
std::string Slug(const std::string& what) {
  std::string s;
  for (char ch : what) {
    const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (plain) s += ch;
    else if (!s.empty() && s.back() != '-') s += '-';
    if (s.size() >= 60) break;
  }
  while (!s.empty() && s.back() == '-') s.pop_back();
  return s;
}

// A structure of every element type and every conversion kind, written by Write.
std::vector<unsigned char> Written(int major, int minor) {
  Structure st(2, 8, major, minor);
  QXTStructMDFData& d = st.data;
  d.author = u"seed";
  d.fileComment = u"written seed";
  d.programData = u"settings";
  for (int t = 0; t < 2; ++t) {
    d.timeVectors[t].groupCommentPart1 = u"Raster";
    d.timeVectors[t].groupCommentPart2 = u"Device";
    SetSamples<double>(d.timeVectors[t].samples, VT_R8, {0.0, 0.1, 0.2});
  }
  const VARTYPE types[] = {VT_I1, VT_UI2, VT_I4, VT_R4, VT_R8, VT_UI1, VT_I2, VT_BSTR};
  const std::uint16_t bits[] = {8, 12, 32, 32, 64, 3, 16, 48};
  for (int s = 0; s < 8; ++s) {
    MDFSignal& sig = d.signals[s];
    sig.timeVectorIndex = s % 2;
    sig.bitCount = bits[s];
    sig.name = u"sig";
    sig.longName = u"long";
    sig.displayName = u"shown";
    sig.comment = u"about";
    sig.unit = u"V";
    if (types[s] == VT_BSTR) SetTexts(sig.samples, {u"a", u"bc", u""});
    else SetSamples<double>(sig.samples, types[s], {1.0, 2.0, 3.0});
    MDFChannelRecord& c = d.channels[2 + s];
    c.conversionKind = s;
    switch (s) {
      case TableInterpolated:
      case TableNoInterpolation:
        c.AllocateTable(2);
        c.TablePoints()[1] = {1.0, 10.0};
        break;
      case TextTable:
        c.AllocateTable(2);
        c.TextTableEntries()[1] = {1.0, u"On"};
        break;
      case TextRangeTable:
        c.AllocateTable(2);
        c.TextRangeEntries()[0] = {0, 10, u"low"};
        c.TextRangeEntries()[1] = {10, 20, u"high"};
        break;
      case Formula: c.formula = u"X*2"; break;
      default: c.parameters[0] = 1.5; break;
    }
  }
  WriteOutcome out = WriteStructure(d, "seed.mdf");
  if (!out.ok) std::fprintf(stderr, "written seed refused: %s\n", U8(out.error.message).c_str());
  return out.bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s <folder> [<budget folder> [<MDF 4 folder>]]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);

  const CompactFile sorted = CompactSorted();
  Save(dir, "sorted", sorted.image.bytes);
  Save(dir, "sorted-version2-cn222", CompactSorted(3, 222, 210).image.bytes);
  Save(dir, "sorted-cn218", CompactSorted(3, 218).image.bytes);
  Save(dir, "sorted-no-records", CompactSorted(0).image.bytes);
  Save(dir, "unsorted-1-record-id", CompactUnsorted(1).image.bytes);
  Save(dir, "unsorted-2-record-ids", CompactUnsorted(2).image.bytes);
  Save(dir, "written-v3", Written(3, 3));
  Save(dir, "written-v2", Written(2, 1));
  for (const PlacedBlock& b : sorted.blocks) {
    std::vector<unsigned char> cut(sorted.image.bytes.begin(), sorted.image.bytes.begin() + static_cast<std::ptrdiff_t>(b.offset));
    Save(dir, "cut-at-" + std::to_string(b.offset), cut);
  }
  int n = 0;
  for (const HostileCase& c : HostileCases()) Save(dir, "hostile-" + std::to_string(n++) + "-" + Slug(c.what), c.image.bytes);
  if (argc == 4) {
    // MDF 4 files of the tests' builders, in the form of the MDF 4 targets' inputs.
    const std::filesystem::path mdf4 = argv[3];
    std::filesystem::create_directories(mdf4);
    auto save4 = [&](const std::string& name, const mdftest::Mdf4Image& m) {
      const std::vector<unsigned char> seed = qxfuzz::Mdf4Seed(m.bytes);
      std::ofstream(mdf4 / (name + ".seed"), std::ios::binary).write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    };
    for (const auto& [name, image] : mdftest::StandardForms()) save4(name, image);
    for (std::uint8_t idBytes : {1, 2, 8}) save4("unsorted-" + std::to_string(idBytes), mdftest::Unsorted(idBytes));
    save4("conversions", mdftest::Conversions());
    for (const auto& [name, image] : mdftest::VlsdForms()) save4(name, image);
    save4("half", mdftest::HalfFloats());
    save4("remote-master", mdftest::RemoteMaster(4, 6));
  }
  if (argc >= 3) {
    const std::filesystem::path budget = argv[2];
    std::filesystem::create_directories(budget);
    n = 0;
    for (const BudgetCase& c : BudgetCases(BudgetScale::Seed))
      Save(budget, "budget-" + std::to_string(n++) + "-" + Slug(c.what), c.image.bytes);
  }
  return 0;
}
