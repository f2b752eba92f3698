#include "CsvExport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Csv.h"
#include "Glob.h"

namespace mesquon::tool {

namespace {

// Decoded values held at once, and text gathered before each write.
constexpr std::size_t kChunkBytes = 4u << 20;
constexpr std::size_t kMaxChunkRecords = 65536;
constexpr std::size_t kWriteBytes = 1u << 20;

bool IsFloat(SampleType t) { return t == SampleType::F32 || t == SampleType::F64; }
bool IsNumeric(SampleType t) { return t != SampleType::None && t != SampleType::Bytes && t != SampleType::String; }

void AppendRaw(std::string& out, const Column& column, std::size_t i) {
  switch (column.Type()) {
    case SampleType::U8: csv::AppendInteger(out, std::uint64_t{column.Values<std::uint8_t>()[i]}); break;
    case SampleType::U16: csv::AppendInteger(out, std::uint64_t{column.Values<std::uint16_t>()[i]}); break;
    case SampleType::U32: csv::AppendInteger(out, std::uint64_t{column.Values<std::uint32_t>()[i]}); break;
    case SampleType::U64: csv::AppendInteger(out, column.Values<std::uint64_t>()[i]); break;
    case SampleType::I8: csv::AppendInteger(out, std::int64_t{column.Values<std::int8_t>()[i]}); break;
    case SampleType::I16: csv::AppendInteger(out, std::int64_t{column.Values<std::int16_t>()[i]}); break;
    case SampleType::I32: csv::AppendInteger(out, std::int64_t{column.Values<std::int32_t>()[i]}); break;
    case SampleType::I64: csv::AppendInteger(out, column.Values<std::int64_t>()[i]); break;
    case SampleType::F32: csv::AppendNumber(out, column.Values<float>()[i]); break;
    case SampleType::F64: csv::AppendNumber(out, column.Values<double>()[i]); break;
    case SampleType::Bytes: csv::AppendHex(out, column.BytesAt(i)); break;
    case SampleType::String: csv::AppendField(out, column.TextAt(i)); break;
    case SampleType::None: break;
  }
}

void AppendHeader(std::string& out, const Group& group, const GroupPlan& plan, bool physical) {
  bool first = true;
  if (plan.recordColumn) {
    out += "record";
    first = false;
  }
  for (const ColumnPlan& col : plan.columns) {
    if (!first) out += ',';
    first = false;
    const Channel& ch = group.channels[col.channel];
    std::string name = ch.Name();
    if (physical && !ch.conversion.unit.empty()) name += " [" + ch.conversion.unit + "]";
    csv::AppendField(out, name);
  }
  out += csv::kLineEnd;
}

}  // namespace

std::optional<GroupPlan> PlanGroup(MdfFile& file, std::size_t g, const ExportOptions& o, std::size_t& undecodable,
                                   std::vector<std::string>& notEvaluated) {
  const Group& group = file.GetGroup(g);
  GroupPlan plan;
  plan.group = g;
  const bool chooseAll = o.channels.empty();
  auto chosen = [&](const Channel& ch) {
    if (chooseAll) return true;
    for (const std::string& p : o.channels)
      if (GlobMatch(p, ch.Name()) || GlobMatch(p, ch.shortName)) return true;
    return false;
  };
  int master = group.master;
  if (master >= 0 && !IsNumeric(group.channels[static_cast<std::size_t>(master)].sampleType)) master = -1;
  std::vector<std::size_t> order;
  if (master >= 0) order.push_back(static_cast<std::size_t>(master));
  bool any = false;
  for (std::size_t c = 0; c < group.channels.size(); ++c) {
    const Channel& ch = group.channels[c];
    if (static_cast<int>(c) == master || !chosen(ch)) continue;
    any = true;
    if (!ch.Decodable()) {
      ++undecodable;
      const std::string why = ch.diagnostics.empty() ? std::string("not decodable") : ch.diagnostics.front().message;
      std::fprintf(stderr, "mesquon export: %s: group %zu: channel '%s' not exported: %s\n", o.file.c_str(), g,
                   ch.Name().c_str(), why.c_str());
      continue;
    }
    order.push_back(c);
  }
  if (master >= 0 && !chooseAll && chosen(group.channels[static_cast<std::size_t>(master)])) any = true;
  if (!any && !chooseAll) return std::nullopt;
  plan.recordColumn = master < 0;
  if (o.haveFrom || o.haveTo) {
    if (master < 0) {
      std::fprintf(stderr, "mesquon export: %s: group %zu has no master channel: --from/--to cannot choose its records; not written\n",
                   o.file.c_str(), g);
      return std::nullopt;
    }
    plan.range = file.TimeRange(g, o.haveFrom ? o.from : -HUGE_VAL, o.haveTo ? o.to : HUGE_VAL);
    plan.rows = plan.range.count;
  } else {
    plan.rows = file.RecordsOf(g);
  }
  for (std::size_t c : order) {
    const Channel& ch = group.channels[c];
    ColumnPlan col;
    col.channel = c;
    col.type = ch.sampleType;
    if (o.physical && IsNumeric(ch.sampleType)) {
      PhysicalConverter converter(ch.conversion, !IsFloat(ch.sampleType));
      if (!converter.Problem().empty())
        notEvaluated.push_back("group " + std::to_string(g) + " '" + ch.Name() + "' (" + converter.Problem() + ")");
      if (!converter.KeepsRaw()) {
        col.convert = true;
        col.text = converter.GivesText();
        col.converter.emplace(std::move(converter));
      }
    }
    plan.channels.push_back(c);
    plan.columns.push_back(std::move(col));
  }
  return plan;
}

bool WriteGroup(MdfFile& file, GroupPlan& plan, bool physical, const CsvSink& sink, ProgressLine& progress, std::uint64_t rowsBefore,
                std::string& why) {
  const Group& group = file.GetGroup(plan.group);
  std::string text(csv::kByteOrderMark);
  AppendHeader(text, group, plan, physical);
  std::size_t bytesPerRecord = 8;
  for (const ColumnPlan& col : plan.columns) bytesPerRecord += group.channels[col.channel].elementBytes + 8;
  const std::size_t chunkRecords = std::clamp<std::size_t>(kChunkBytes / bytesPerRecord, 1, kMaxChunkRecords);
  std::vector<std::vector<double>> values(plan.columns.size());
  std::vector<std::vector<std::int32_t>> texts(plan.columns.size());
  Chunk chunk;
  std::uint64_t done = 0;
  if (plan.rows > 0) {
    ChunkCursor cursor = file.Chunks(plan.group, plan.channels, chunkRecords, plan.range);
    while (cursor.Next(chunk)) {
      for (std::size_t k = 0; k < plan.columns.size(); ++k) {
        ColumnPlan& col = plan.columns[k];
        if (!col.convert) continue;
        values[k].resize(chunk.count);
        chunk.columns[k].ToDoubles(values[k]);
        if (col.text) {
          texts[k].resize(chunk.count);
          col.converter->TextIndices(values[k], texts[k]);
        } else {
          col.converter->Values(values[k], values[k]);
        }
      }
      for (std::size_t i = 0; i < chunk.count; ++i) {
        bool first = true;
        if (plan.recordColumn) {
          csv::AppendInteger(text, std::uint64_t{chunk.first + i});
          first = false;
        }
        for (std::size_t k = 0; k < plan.columns.size(); ++k) {
          if (!first) text += ',';
          first = false;
          // A value marked invalid (MDF 4) is no value: its field stays empty.
          if (!chunk.invalid[k].empty() && chunk.invalid[k][i]) continue;
          const ColumnPlan& col = plan.columns[k];
          if (!col.convert) {
            AppendRaw(text, chunk.columns[k], i);
          } else if (col.text) {
            const std::int32_t index = texts[k][i];
            if (index >= 0)
              csv::AppendField(text, col.converter->EntryText(index));
            else
              AppendRaw(text, chunk.columns[k], i);
          } else {
            csv::AppendNumber(text, values[k][i]);
          }
        }
        text += csv::kLineEnd;
        if (text.size() >= kWriteBytes) {
          if (!sink(text, why)) return false;
          text.clear();
        }
      }
      done += chunk.count;
      progress.Update(rowsBefore + done);
    }
  }
  plan.rows = done;
  return sink(text, why);
}


}  // namespace mesquon::tool
