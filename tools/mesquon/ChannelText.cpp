#include "ChannelText.h"

#include "Json.h"
#include "StoredTypes.h"

namespace mesquon::tool {

namespace {

std::string Number(double v) {
  std::string out;
  json::AppendDouble(out, v);
  return out;
}

std::string Quoted(const std::string& text) {
  std::string out;
  json::AppendString(out, text);
  return out;
}

}  // namespace

std::string DataTypeFamily(const Channel& channel) {
  switch (channel.dataType) {
    case kUInt: case kUIntBE: case kUIntLE: return "uint";
    case kInt: case kIntBE: case kIntLE: return "int";
    case kFloat: case kDouble: case kFloatBE: case kDoubleBE: case kFloatLE: case kDoubleLE: return "float";
    case kVaxF: return "vax-f";
    case kVaxG: return "vax-g";
    case kVaxD: return "vax-d";
    case kString: return "string";
    case kBytes: return "bytes";
    default: return "type " + std::to_string(channel.dataType);
  }
}

std::string DataTypeText(const Channel& channel) {
  const std::string family = DataTypeFamily(channel);
  if (family == "uint" || family == "int" || family == "float") return family + (channel.bigEndian ? " BE" : " LE");
  // MDF 4 values of variable length: the record holds where each is.
  if (channel.storedChannelType == mdf4::kVlsdChannel) return family + " VLSD";
  return family;
}

std::string ConversionName(const Conversion& c) {
  if (!c.present) return "-";
  switch (c.Type()) {
    case ConversionType::Linear: return "linear";
    case ConversionType::TableInterpolated: return "table interpolated";
    case ConversionType::Table: return "table";
    case ConversionType::Polynomial: return "polynomial";
    case ConversionType::Exponential: return "exponential";
    case ConversionType::Logarithmic: return "logarithmic";
    case ConversionType::Rational: return "rational";
    case ConversionType::Formula: return "formula";
    case ConversionType::TextTable: return "text table";
    case ConversionType::TextRange: return "text range";
    case ConversionType::Date: return "date";
    case ConversionType::Time: return "time";
    case ConversionType::Identity: return "identity";
    case ConversionType::TableNearest: return "table nearest";
    case ConversionType::RangeToValue: return "range to value";
    case ConversionType::ValueToText: return "value to text";
    case ConversionType::RangeToText: return "range to text";
    case ConversionType::TextToValue: return "text to value";
    case ConversionType::TextToText: return "text to text";
    case ConversionType::BitfieldText: return "bit-field text";
  }
  return "type " + std::to_string(c.type);
}

std::string ConversionText(const Conversion& c) {
  std::string text = ConversionName(c);
  if (!c.present) return text;
  switch (c.Type()) {
    case ConversionType::Linear:
      if (c.parameters.size() >= 2) {
        text += " " + Number(c.parameters[1]) + "*X";
        text += c.parameters[0] < 0 ? " - " + Number(-c.parameters[0]) : " + " + Number(c.parameters[0]);
        return text;
      }
      break;
    case ConversionType::TableInterpolated:
    case ConversionType::Table:
      for (const TablePoint& p : c.table) text += " " + Number(p.raw) + "=" + Number(p.physical);
      return text;
    case ConversionType::Formula:
      return text + " " + Quoted(c.formula);
    case ConversionType::TextTable:
      for (const TextTableEntry& e : c.texts) text += " " + Number(e.raw) + "=" + Quoted(e.text);
      return text;
    case ConversionType::TextRange:
      for (std::size_t i = 0; i < c.ranges.size(); ++i) {
        const TextRangeEntry& r = c.ranges[i];
        if (i == 0)
          text += " default=" + Quoted(r.text);
        else
          text += " [" + Number(r.lower) + "," + Number(r.upper) + "]=" + Quoted(r.text);
      }
      return text;
    default:
      break;
  }
  for (std::size_t i = 0; i < c.parameters.size(); ++i)
    text += " P" + std::to_string(i + 1) + "=" + Number(c.parameters[i]);
  return text;
}

std::string ConversionJson(const Conversion& c) {
  std::string out = "{\"type\": " + Quoted(ConversionName(c)) + ", \"number\": " +
                    (c.present ? std::to_string(c.type) : std::string("null"));
  if (!c.parameters.empty()) {
    out += ", \"parameters\": [";
    for (std::size_t i = 0; i < c.parameters.size(); ++i) out += (i ? ", " : "") + Number(c.parameters[i]);
    out += "]";
  }
  if (!c.formula.empty()) out += ", \"formula\": " + Quoted(c.formula);
  if (!c.table.empty()) {
    out += ", \"table\": [";
    for (std::size_t i = 0; i < c.table.size(); ++i)
      out += std::string(i ? ", " : "") + "{\"raw\": " + Number(c.table[i].raw) + ", \"physical\": " + Number(c.table[i].physical) + "}";
    out += "]";
  }
  if (!c.texts.empty()) {
    out += ", \"texts\": [";
    for (std::size_t i = 0; i < c.texts.size(); ++i)
      out += std::string(i ? ", " : "") + "{\"raw\": " + Number(c.texts[i].raw) + ", \"text\": " + Quoted(c.texts[i].text) + "}";
    out += "]";
  }
  if (!c.ranges.empty()) {
    out += ", \"ranges\": [";
    for (std::size_t i = 0; i < c.ranges.size(); ++i)
      out += std::string(i ? ", " : "") + "{\"lower\": " + Number(c.ranges[i].lower) + ", \"upper\": " +
             Number(c.ranges[i].upper) + ", \"text\": " + Quoted(c.ranges[i].text) + "}";
    out += "]";
  }
  if (c.rangeValid) out += ", \"minimum\": " + Number(c.minimum) + ", \"maximum\": " + Number(c.maximum);
  return out + "}";
}

}  // namespace mesquon::tool
