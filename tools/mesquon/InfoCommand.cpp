#include <cstdio>
#include <optional>
#include <string>

#include "ChannelText.h"
#include <CLI/CLI.hpp>

#include "Command.h"
#include "Json.h"
#include "TextColumns.h"
#include "mesquon/Mdf.h"

namespace mesquon::tool {

int RunInfo(const Args& args);
const Command kInfo{"info", "print a readable summary of files, from their catalog alone",
    "usage: mesquon info [--json] FILE...\n\n"
    "Prints for each FILE its version as stored, its header texts, and per channel group\n"
    "(numbered from 0 in file order, as export's groupN.csv): record ID, record size and\n"
    "count, the master channel's name with the time range, duration and mean rate (from the\n"
    "master's first and last value only), and per channel its name, unit, data type with byte\n"
    "order, bit count and bit position, conversion with its parameters and its diagnostics.\n"
    "No samples are read beyond the master's first and last, so any size prints at once.\n\n"
    "  --json  the same as one JSON document: {\"files\": [...]}\n\n"
    "Exit status: 0 every file was read; 1 a file could not be opened or the output could not\n"
    "be written; 2 bad usage.\n",
    RunInfo, 10};
const CommandRegistration kInfoRegistration{kInfo};

namespace {

std::string Plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Number(double v) {
  std::string out;
  json::AppendDouble(out, v);
  if (!out.empty() && out.front() == '"') out = out.substr(1, out.size() - 2);
  return out;
}

std::string JsonNumber(double v) {
  std::string out;
  json::AppendDouble(out, v);
  return out;
}

std::string Quoted(const std::string& text) {
  std::string out;
  json::AppendString(out, text);
  return out;
}

// The master's first and last physical value, where the group has a master and records.
struct TimeSpan {
  double first = 0.0;
  double last = 0.0;
  std::uint64_t records = 0;
  double Duration() const { return last - first; }
  // Records per second over the span; 0 where it is empty.
  double MeanRate() const { return Duration() > 0 && records > 1 ? static_cast<double>(records - 1) / Duration() : 0.0; }
};

std::optional<TimeSpan> ReadTimeSpan(MdfFile& file, std::size_t g, std::string& problem) {
  const Group& group = file.GetGroup(g);
  if (group.master < 0) return std::nullopt;
  const auto m = static_cast<std::size_t>(group.master);
  const Channel& master = group.channels[m];
  if (!master.Decodable() || master.sampleType == SampleType::Bytes || master.sampleType == SampleType::String) return std::nullopt;
  if (group.availableRecords == 0) return std::nullopt;
  try {
    const PhysicalConverter convert(master.conversion, master.sampleType != SampleType::F32 && master.sampleType != SampleType::F64);
    const Column first = file.Read(g, m, RecordRange{0, 1});
    const Column last = file.Read(g, m, RecordRange{group.availableRecords - 1, 1});
    if (first.Size() != 1 || last.Size() != 1) return std::nullopt;
    return TimeSpan{convert.Value(first.AsDouble(0)), convert.Value(last.AsDouble(0)), group.availableRecords};
  } catch (const Error& e) {
    problem = e.message();
    return std::nullopt;
  }
}

std::string DiagnosticText(const Diagnostic& d) {
  return (d.place.empty() ? "" : d.place + ": ") + "status " + std::to_string(d.code) + " (" + StatusMeaning(d.code) + "): " + d.message;
}

std::string DiagnosticsJson(const std::vector<Diagnostic>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i)
    out += std::string(i ? ", " : "") + "{\"code\": " + std::to_string(list[i].code) + ", \"meaning\": " +
           Quoted(StatusMeaning(list[i].code)) + ", \"place\": " + Quoted(list[i].place) + ", \"message\": " + Quoted(list[i].message) + "}";
  return out + "]";
}

const std::pair<const char*, std::string Catalog::*> kHeaderTexts[] = {
    {"program", &Catalog::programId}, {"date", &Catalog::date}, {"time", &Catalog::time},
    {"author", &Catalog::author}, {"organization", &Catalog::organization}, {"project", &Catalog::project},
    {"subject", &Catalog::subject}, {"comment", &Catalog::comment}, {"program data", &Catalog::programData}};

// Why a group shows no records, where the catalog knows.
std::string NoRecordsReason(const Group& group) {
  if (group.recordCount == 0) return "the group declares 0 records";
  if (group.dataOffset == 0) return "the data group has no data";
  return "the file ends before the data";
}

void PrintText(const std::string& name, MdfFile& file) {
  const Catalog& catalog = file.GetCatalog();
  std::string out = name + "\n";
  TextColumns header;
  header.AddRow({"MDF version", catalog.formatId});
  for (const auto& [label, member] : kHeaderTexts)
    if (!(catalog.*member).empty()) header.AddRow({label, catalog.*member});
  header.AddRow({"size", Plural(catalog.fileSize, "byte", "bytes")});
  header.AddRow({"groups", Plural(catalog.groups.size(), "channel group", "channel groups") + " in " +
                               Plural(catalog.dataGroups, "data group", "data groups")});
  out += header.Render("  ");
  for (const Diagnostic& d : catalog.diagnostics) out += "  ! " + DiagnosticText(d) + "\n";
  for (std::size_t g = 0; g < catalog.groups.size(); ++g) {
    const Group& group = catalog.groups[g];
    out += "\n  group " + std::to_string(g) + " (data group " + std::to_string(group.dataGroup) +
           (group.recordIdCount > 0 ? " unsorted with " + Plural(group.recordIdCount, "record ID", "record IDs") : std::string()) +
           ", channel group " + std::to_string(group.channelGroup) + "): record ID " + std::to_string(group.recordId) + ", " +
           Plural(group.availableRecords, "record", "records") + " of " + Plural(group.recordSize, "byte", "bytes") + ", " +
           Plural(group.channels.size(), "channel", "channels");
    if (group.availableRecords != group.recordCount) out += " (" + std::to_string(group.recordCount) + " declared)";
    out += "\n";
    if (!group.comment.empty()) out += "    comment " + group.comment + "\n";
    std::string problem;
    if (group.master < 0) {
      out += "    no master channel: export numbers its records\n";
    } else {
      const Channel& master = group.channels[static_cast<std::size_t>(group.master)];
      const std::string unit = master.conversion.unit.empty() ? "" : " " + master.conversion.unit;
      out += "    master " + master.Name();
      if (master.remoteGroup >= 0) out += " (group " + std::to_string(master.remoteGroup) + "'s, a remote master)";
      if (const auto span = ReadTimeSpan(file, g, problem)) {
        out += ": " + Number(span->first) + unit + " .. " + Number(span->last) + unit + ", duration " + Number(span->Duration()) + unit;
        if (span->MeanRate() > 0) out += ", mean rate " + Number(span->MeanRate()) + " Hz";
      } else if (group.availableRecords == 0) {
        out += ": no records (" + NoRecordsReason(group) + ")";
      } else if (!problem.empty()) {
        out += ": time range not read: " + problem;
      }
      out += "\n";
    }
    for (const Diagnostic& d : group.diagnostics) out += "    ! " + DiagnosticText(d) + "\n";
    TextColumns channels;
    channels.AddRow({"#", "name", "unit", "type", "bits", "bit", "conversion"});
    for (std::size_t c = 0; c < group.channels.size(); ++c) {
      const Channel& ch = group.channels[c];
      channels.AddRow({std::to_string(c) + (ch.IsMaster() ? "*" : ""), ch.Name(), ch.conversion.unit.empty() ? "-" : ch.conversion.unit,
                       DataTypeText(ch), std::to_string(ch.bitCount),
                       ch.remoteGroup >= 0 ? std::string("-") : std::to_string(ch.BitPosition()), ConversionText(ch.conversion)});
    }
    std::string table = channels.Render("    ");
    // Diagnostics go under their channel's line.
    std::size_t at = table.find('\n') + 1;
    for (const Channel& ch : group.channels) {
      at = table.find('\n', at) + 1;
      std::string notes;
      for (const Diagnostic& d : ch.diagnostics) notes += "      ! " + DiagnosticText(d) + "\n";
      table.insert(at, notes);
      at += notes.size();
    }
    out += table;
  }
  std::fputs(out.c_str(), stdout);
}

std::string FileJson(const std::string& name, MdfFile& file) {
  const Catalog& catalog = file.GetCatalog();
  std::string out = "{\"path\": " + Quoted(name) + ", \"version\": " + Quoted(catalog.formatId) +
                    ", \"fileSize\": " + std::to_string(catalog.fileSize);
  for (const auto& [label, member] : kHeaderTexts) {
    std::string key = label;
    if (key == "program data") key = "programData";
    out += ", " + Quoted(key) + ": " + Quoted(catalog.*member);
  }
  out += ", \"dataGroups\": " + std::to_string(catalog.dataGroups) + ", \"diagnostics\": " + DiagnosticsJson(catalog.diagnostics) +
         ", \"groups\": [";
  for (std::size_t g = 0; g < catalog.groups.size(); ++g) {
    const Group& group = catalog.groups[g];
    out += std::string(g ? ", " : "") + "{\"group\": " + std::to_string(g) + ", \"dataGroup\": " + std::to_string(group.dataGroup) +
           ", \"channelGroup\": " + std::to_string(group.channelGroup) + ", \"recordIds\": " + std::to_string(group.recordIdCount) +
           ", \"recordId\": " + std::to_string(group.recordId) +
           ", \"recordSize\": " + std::to_string(group.recordSize) + ", \"records\": " + std::to_string(group.availableRecords) +
           ", \"declaredRecords\": " + std::to_string(group.recordCount) + ", \"comment\": " + Quoted(group.comment) + ", \"master\": ";
    std::string problem;
    if (group.master < 0) {
      out += "null";
    } else {
      out += Quoted(group.channels[static_cast<std::size_t>(group.master)].Name());
      if (const auto span = ReadTimeSpan(file, g, problem)) {
        std::string first, last, duration, rate;
        json::AppendDouble(first, span->first);
        json::AppendDouble(last, span->last);
        json::AppendDouble(duration, span->Duration());
        json::AppendDouble(rate, span->MeanRate());
        out += ", \"start\": " + first + ", \"end\": " + last + ", \"duration\": " + duration + ", \"meanRate\": " + rate;
      }
    }
    out += ", \"diagnostics\": " + DiagnosticsJson(group.diagnostics) + ", \"channels\": [";
    for (std::size_t c = 0; c < group.channels.size(); ++c) {
      const Channel& ch = group.channels[c];
      out += std::string(c ? ", " : "") + "{\"name\": " + Quoted(ch.Name()) + ", \"shortName\": " + Quoted(ch.shortName) +
             ", \"displayName\": " + Quoted(ch.displayName) + ", \"description\": " + Quoted(ch.description) +
             ", \"comment\": " + Quoted(ch.comment) +
             ", \"master\": " + (ch.IsMaster() ? "true" : "false") + ", \"unit\": " + Quoted(ch.conversion.unit) +
             ", \"sampleRate\": " + JsonNumber(ch.sampleRate) +
             (ch.rangeValid ? ", \"minimum\": " + JsonNumber(ch.minimum) + ", \"maximum\": " + JsonNumber(ch.maximum) : std::string()) +
             ", \"dataType\": " + Quoted(DataTypeFamily(ch)) + ", \"dataTypeNumber\": " + std::to_string(ch.dataType) +
             ", \"byteOrder\": " + Quoted(ch.bigEndian ? "big" : "little") + ", \"bitCount\": " + std::to_string(ch.bitCount) +
             ", \"bitPosition\": " + std::to_string(ch.BitPosition()) +
             (ch.remoteGroup >= 0 ? ", \"remoteGroup\": " + std::to_string(ch.remoteGroup) : std::string()) +
             ", \"conversion\": " + ConversionJson(ch.conversion) +
             ", \"diagnostics\": " + DiagnosticsJson(ch.diagnostics) + "}";
    }
    out += "]}";
  }
  return out + "]}";
}

}  // namespace

int RunInfo(const Args& args) {
  const Command& self = kInfo;
  bool asJson = false;
  std::vector<std::string> files;
  CLI::App app;
  app.add_option("FILE", files)->required();
  app.add_flag("--json", asJson);
  if (int status = 0; !ParseOptions(self, app, args, status)) return status;
  int status = kExitOk;
  std::string json = "{\"files\": [";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& name = files[i];
    if (i > 0 && !asJson) std::fputs("\n", stdout);
    try {
      MdfFile file = MdfFile::Open(FsPath(name));
      if (asJson)
        json += (i ? ", " : "") + FileJson(name, file);
      else
        PrintText(name, file);
    } catch (const Error& e) {
      status = kExitFailed;
      const std::string why = DescribeError(e);
      std::fprintf(stderr, "mesquon info: %s: %s\n", name.c_str(), why.c_str());
      if (asJson)
        json += std::string(i ? ", " : "") + "{\"path\": " + Quoted(name) + ", \"error\": {\"code\": " + std::to_string(e.code()) +
                ", \"message\": " + Quoted(e.message()) + "}}";
    }
    std::fflush(stdout);
  }
  if (asJson) std::fputs((json + "]}\n").c_str(), stdout);
  return status;
}

}  // namespace mesquon::tool
