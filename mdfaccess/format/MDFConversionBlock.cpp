#include "MDFConversionBlock.h"

#include <string>
#include <vector>

#include "BlockLayouts.h"
#include "FieldHelpers.h"
#include "LibraryState.h"
#include "MDFTextBlock.h"
#include "ReadLimits.h"
#include "mesquon/QXMDFAccess.h"

namespace mesquon {

namespace C = layout::cc;
using namespace layout;

void MDFConversionBlock::Init() {
  identifier = u"CC";
  blockSize = C::kSize;
  rangeValid = 0;
  minValue = maxValue = 0.0;
  unit = qxfw::WString();
  conversionType = kConvIdentity;
  sizeInfo = 0;
}

ConversionShape ShapeForKind(std::int32_t kind, std::int32_t tableSize) {
  const std::uint16_t n = static_cast<std::uint16_t>(tableSize);
  switch (kind) {
    case TableInterpolated: return {kConvTableInterpolated, n, C::kSize + C::kPointEntry * n};
    case TableNoInterpolation: return {kConvTableNoInterpolation, n, C::kSize + C::kPointEntry * n};
    case TextTable: return {kConvTextTable, n, C::kSize + C::kTextEntry * n};
    case TextRangeTable: return {kConvTextRange, n, C::kSize + C::kRangeEntry * n};
    case Rational: return {kConvRational, C::kRationalParameters, C::kSize + C::kRationalData};
    case Linear: return {kConvLinear, C::kLinearParameters, C::kSize + C::kLinearData};
    case Formula: return {kConvFormula, 0, C::kSize + C::kFormulaData};
    default: return {kConvIdentity, 0, C::kSize};
  }
}

void MDFConversionBlock::Write(const QXTStructMDFData& data, std::int32_t channel) const {
  const MDFChannelRecord& rec = data.channels[channel];
  unsigned char head[C::kSize] = {};
  PutText(head + head::kId, identifier, 2);
  PutUInt(head + head::kSize, blockSize, 2);
  PutUInt(head + C::kRangeValid, rangeValid, 2);
  PutReal(head + C::kMin, minValue, 8);
  PutReal(head + C::kMax, maxValue, 8);
  PutText(head + C::kUnit, unit, C::kUnitWidth);
  PutUInt(head + C::kType, conversionType, 2);
  PutUInt(head + C::kSizeInfo, sizeInfo, 2);
  writeFile.Write(head, sizeof head);

  const std::size_t n = sizeInfo;
  std::vector<unsigned char> body;
  std::vector<std::string> rangeTexts;
  switch (conversionType) {
    case kConvLinear:
      body.resize(C::kLinearData);
      for (unsigned i = 0; i < 2; ++i) PutReal(body.data() + 8 * i, rec.parameters[i], 8);
      break;
    case kConvRational:
      body.resize(C::kRationalData);
      for (unsigned i = 0; i < 6; ++i) PutReal(body.data() + 8 * i, rec.parameters[i], 8);
      break;
    case kConvTableInterpolated:
    case kConvTableNoInterpolation:
      body.resize(C::kPointEntry * n);
      for (std::size_t i = 0; i < n; ++i) {
        PutReal(body.data() + C::kPointEntry * i, rec.TablePoints()[i].raw, 8);
        PutReal(body.data() + C::kPointEntry * i + 8, rec.TablePoints()[i].phys, 8);
      }
      break;
    case kConvFormula:
      body.resize(C::kFormulaData);
      PutText(body.data(), rec.formula, C::kFormulaData);
      break;
    case kConvTextTable:
      body.resize(C::kTextEntry * n);
      for (std::size_t i = 0; i < n; ++i) {
        unsigned char* e = body.data() + C::kTextEntry * i;
        PutReal(e, rec.TextTableEntries()[i].raw, 8);
        PutText(e + C::kTextEntryText, rec.TextTableEntries()[i].text, C::kTextEntryWidth);
      }
      break;
    case kConvTextRange: {
      body.resize(C::kRangeEntry * n);
      // The entries' TX blocks follow the table directly, in entry order.
      std::uint64_t link = writeFile.GetPosition() + C::kRangeEntry * n;
      rangeTexts.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        const MDFTextRangeEntry& entry = rec.TextRangeEntries()[i];
        unsigned char* e = body.data() + C::kRangeEntry * i;
        PutReal(e, entry.lower, 8);
        PutReal(e + C::kRangeEntryUpper, entry.upper, 8);
        PutUInt(e + C::kRangeEntryLink, link, 4);
        rangeTexts.push_back(ToNarrow(entry.text));
        link += rangeTexts.back().size() + tx::kOverhead;
      }
      break;
    }
    default: break;
  }
  if (!body.empty()) writeFile.Write(body.data(), body.size());
  for (const std::string& text : rangeTexts) WriteVariableTextBlock("TX", text);
}

bool MDFConversionBlock::Read(QXTStructMDFData& data, std::uint64_t offset, std::int32_t channel) {
  MDFChannelRecord& rec = data.channels[channel];
  unsigned char head[C::kSize];
  ReadBlockBytes(offset, head, sizeof head);
  if (head[0] != 'C' || head[1] != 'C') {
    lastStatus = kStatusNotCc;
    rec.conversionKind = Identity;
    return true;
  }
  GetText(head, 2, identifier);
  blockSize = static_cast<std::uint16_t>(GetUInt(head + head::kSize, 2));
  rangeValid = static_cast<std::uint16_t>(GetUInt(head + C::kRangeValid, 2));
  minValue = GetReal(head + C::kMin, 8);
  maxValue = GetReal(head + C::kMax, 8);
  GetText(head + C::kUnit, C::kUnitWidth, unit);
  unit.TrimRight();
  conversionType = static_cast<std::uint16_t>(GetUInt(head + C::kType, 2));
  sizeInfo = static_cast<std::uint16_t>(GetUInt(head + C::kSizeInfo, 2));

  rec.rangeValid = rangeValid != 0;
  rec.minValue = minValue;
  rec.maxValue = maxValue;

  const std::uint64_t dataAt = offset + C::kSize;
  const std::int32_t n = sizeInfo;
  auto readBody = [&](std::size_t size) {
    std::vector<unsigned char> body(size);
    if (size) ReadBlockBytes(dataAt, body.data(), size);
    return body;
  };
  // A table is sized from the size information; one that the file cannot hold, or that would
  // copy more entries than the read allows in all, is refused as unreadable.
  auto tableFits = [&](std::uint32_t entrySize) {
    if (!ReadLimits::Current().TakeTableEntries(dataAt, static_cast<std::uint64_t>(n) * entrySize, n)) {
      rec.conversionKind = Unsupported;
      lastStatus = kStatusCcUnsupported;
      return false;
    }
    return true;
  };

  switch (conversionType) {
    case kConvLinear: {
      rec.conversionKind = Linear;
      const auto body = readBody(C::kLinearData);
      for (unsigned i = 0; i < 2; ++i) rec.parameters[i] = GetReal(body.data() + 8 * i, 8);
      return false;
    }
    case kConvRational: {
      rec.conversionKind = Rational;
      const auto body = readBody(C::kRationalData);
      for (unsigned i = 0; i < 6; ++i) rec.parameters[i] = GetReal(body.data() + 8 * i, 8);
      return false;
    }
    case kConvFormula: {
      rec.conversionKind = Formula;
      const auto body = readBody(C::kFormulaData);
      GetText(body.data(), C::kFormulaData, rec.formula);
      return false;
    }
    case kConvTableInterpolated:
    case kConvTableNoInterpolation: {
      rec.ReleaseTable();
      if (!tableFits(C::kPointEntry)) return true;
      rec.conversionKind = conversionType == kConvTableInterpolated ? TableInterpolated : TableNoInterpolation;
      rec.AllocateTable(n);
      const auto body = readBody(C::kPointEntry * static_cast<std::size_t>(n));
      for (std::int32_t i = 0; i < n; ++i) {
        rec.TablePoints()[i].raw = GetReal(body.data() + C::kPointEntry * i, 8);
        rec.TablePoints()[i].phys = GetReal(body.data() + C::kPointEntry * i + 8, 8);
      }
      return false;
    }
    case kConvTextTable: {
      rec.ReleaseTable();
      if (!tableFits(C::kTextEntry)) return true;
      rec.conversionKind = TextTable;
      rec.AllocateTable(n);
      const auto body = readBody(C::kTextEntry * static_cast<std::size_t>(n));
      for (std::int32_t i = 0; i < n; ++i) {
        const unsigned char* e = body.data() + C::kTextEntry * i;
        rec.TextTableEntries()[i].raw = GetReal(e, 8);
        GetText(e + C::kTextEntryText, C::kTextEntryWidth, rec.TextTableEntries()[i].text);
      }
      return false;
    }
    case kConvTextRange: {
      rec.ReleaseTable();
      if (!tableFits(C::kRangeEntry)) return true;
      rec.conversionKind = TextRangeTable;
      rec.AllocateTable(n);
      const auto body = readBody(C::kRangeEntry * static_cast<std::size_t>(n));
      for (std::int32_t i = 0; i < n; ++i) {
        const unsigned char* e = body.data() + C::kRangeEntry * i;
        rec.TextRangeEntries()[i].lower = GetReal(e, 8);
        rec.TextRangeEntries()[i].upper = GetReal(e + C::kRangeEntryUpper, 8);
      }
      for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t link = static_cast<std::uint32_t>(GetUInt(body.data() + C::kRangeEntry * i + C::kRangeEntryLink, 4));
        std::string bytes;
        // The entry text is the block's size less 5 bytes, up to its first zero byte, untrimmed.
        if (!ReadTextBlockBytes(link, "TX", bytes, tx::kOverhead)) {
          lastStatus = kStatusCcRangeTextNotTx;
          return true;
        }
        GetText(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                rec.TextRangeEntries()[i].text);
      }
      return false;
    }
    case kConvIdentity:
      rec.conversionKind = Identity;
      return false;
    default:
      rec.conversionKind = Unsupported;
      lastStatus = kStatusCcUnsupported;
      return true;
  }
}

}  // namespace mesquon
