#include "mesquon/MdfFile.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "ChannelDecoder.h"
#include "MdfFileImpl.h"
#include "RangeDecode.h"
#include "ReadLimits.h"
#include "RecordSources.h"
#include "UnsortedRecords4.h"
#include "mesquon/QXMDFStatus.h"

namespace mesquon {

unsigned DecodeThreadsFor(std::uint64_t bytes) { return DecodeRangesFor(bytes); }

RecordRange ShareOfRecords(std::uint64_t records, unsigned n, unsigned k) {
  if (k >= n)
    throw std::out_of_range("ShareOfRecords: no share " + std::to_string(k) + " of " + std::to_string(n));
  const RecordShare share = SplitRecords(records, n, k);
  return {share.from, share.count};
}

bool Catalog::Clean() const {
  if (!diagnostics.empty()) return false;
  for (const Group& g : groups) {
    if (!g.diagnostics.empty()) return false;
    for (const Channel& c : g.channels)
      if (!c.diagnostics.empty()) return false;
  }
  return true;
}

void MdfFile::Impl::Fail(std::int32_t code, const std::string& place, const std::string& message) const {
  throw Error(code, catalog.path, place, message);
}

const Group& MdfFile::Impl::GroupAt(std::size_t group) const {
  if (group >= catalog.groups.size())
    Fail(kStatusNotCg, {}, "there is no channel group " + std::to_string(group) + " (the file has " +
                               std::to_string(catalog.groups.size()) + ")");
  return catalog.groups[group];
}

const Channel& MdfFile::Impl::DecodableChannel(std::size_t group, std::size_t channel) const {
  const Group& g = GroupAt(group);
  if (channel >= g.channels.size())
    Fail(kStatusNotCn, PlaceOf(g.channelGroup, g.dataGroup),
         "there is no channel " + std::to_string(channel) + " (the group has " + std::to_string(g.channels.size()) + ")");
  const Channel& c = g.channels[channel];
  if (!c.Decodable()) {
    const Diagnostic& why = c.diagnostics.back();
    Fail(why.code, why.place, "the channel's values cannot be decoded: " + why.message);
  }
  return c;
}

MdfFile::MdfFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MdfFile::~MdfFile() = default;
MdfFile::MdfFile(MdfFile&&) noexcept = default;
MdfFile& MdfFile::operator=(MdfFile&&) noexcept = default;

MdfFile MdfFile::Open(const std::filesystem::path& path) {
  auto impl = std::make_unique<Impl>();
  impl->catalog.path = path.u8string().empty() ? std::string() : std::string(reinterpret_cast<const char*>(path.u8string().c_str()));
  impl->path = path;
  if (!impl->in.Open(qxfw::WString(path.u16string())))
    impl->Fail(kStatusFileOpenFailed, {}, "the file cannot be opened for reading");
  if (IsMdf4(impl->in)) {
    impl->v4 = true;
    std::string why;
    if (const std::int32_t status = BuildCatalog4(impl->in, impl->catalog, impl->plans4, impl->attachments4, why))
      impl->Fail(status, {}, StatusMeaning(status) + (": " + why));
    impl->blocks.resize(impl->catalog.groups.size());
    impl->counted.clear();
    for (const Group& g : impl->catalog.groups) impl->counted.push_back(g.recordIdCount == 0);
    return MdfFile(std::move(impl));
  }
  if (const std::int32_t status = ReadBlockTree(impl->in, impl->tree)) impl->Fail(status, {}, StatusMeaning(status));
  BuildCatalog(impl->tree, impl->in.FileSize(), impl->catalog, impl->blocks);
  impl->counted.assign(impl->catalog.groups.size(), false);
  return MdfFile(std::move(impl));
}

const Catalog& MdfFile::GetCatalog() const { return impl_->catalog; }
const Group& MdfFile::GetGroup(std::size_t group) const { return impl_->GroupAt(group); }

std::vector<Column> MdfFile::Read(std::size_t group, Span<const std::size_t> channels, RecordRange range) {
  std::vector<std::vector<std::uint8_t>> invalid;
  return Read(group, channels, range, invalid);
}

void MdfFile::Impl::TakeSampleBytes(ReadLimits& budget, std::size_t group, Span<const std::size_t> channels,
                                    std::uint64_t records) const {
  const Group& g = GroupAt(group);
  std::uint64_t bytesPerRecord = 0;
  for (std::size_t c : channels) {
    // Values of variable length: where each ends here, their bytes charged as they are read.
    const std::uint32_t width = DecodableChannel(group, c).elementBytes;
    bytesPerRecord += width ? width : sizeof(std::uint64_t);
  }
  if (!budget.TakeSampleBytes(records * bytesPerRecord))
    Fail(kStatusUnknownRecordId, PlaceOf(g.dataGroup),
         std::to_string(records) + " records of " + std::to_string(channels.size()) + " channels would take " +
             std::to_string(records * bytesPerRecord) + " bytes, more than a file of this size can hold; read them in chunks");
}

void MdfFile::Impl::CheckSelections(const std::vector<Selection>& selections) const {
  for (std::size_t i = 0; i < selections.size(); ++i) {
    for (std::size_t c : selections[i].channels) DecodableChannel(selections[i].group, c);
    for (std::size_t j = 0; j < i; ++j)
      if (selections[j].group == selections[i].group)
        Fail(kStatusNotCg, {}, "group " + std::to_string(selections[i].group) + " is chosen twice");
  }
}

std::uint64_t MdfFile::Impl::ReadableRecords(std::size_t group) const {
  const Group& g = GroupAt(group);
  return g.recordIdCount == 0 ? g.availableRecords : g.recordCount;
}

std::vector<Column> MdfFile::Read(std::size_t group, Span<const std::size_t> channels, RecordRange range,
                                  std::vector<std::vector<std::uint8_t>>& invalid) {
  // What one call may allocate is bounded by the size of the file.
  ReadLimits budget;
  budget.Reset(impl_->in.FileSize());
  return impl_->ReadWithin(*this, budget, group, channels, range, invalid);
}

std::vector<Column> MdfFile::Impl::ReadWithin(MdfFile& file, ReadLimits& budget, std::size_t group,
                                              Span<const std::size_t> channels, RecordRange range,
                                              std::vector<std::vector<std::uint8_t>>& invalid) const {
  const std::uint64_t limit = ReadableRecords(group);
  const std::uint64_t first = std::min(range.first, limit);
  const std::uint64_t count = std::min(range.count, limit - first);
  TakeSampleBytes(budget, group, channels, count);
  Chunk chunk;
  ChunkCursor cursor = file.Chunks(group, std::vector<std::size_t>(channels.begin(), channels.end()),
                                   static_cast<std::size_t>(std::clamp<std::uint64_t>(count, 1, SIZE_MAX)), {first, count});
  invalid.assign(channels.size(), {});
  if (cursor.Next(chunk)) {
    invalid = std::move(chunk.invalid);
    return std::move(chunk.columns);
  }
  return NoValues(group, channels);
}

std::vector<Column> MdfFile::Impl::NoValues(std::size_t group, Span<const std::size_t> channels) const {
  const Group& g = GroupAt(group);
  std::vector<Column> columns;
  for (std::size_t c : channels) columns.emplace_back(g.channels[c].sampleType, g.channels[c].elementBytes, 0);
  return columns;
}

std::vector<std::vector<Column>> MdfFile::Read(std::vector<Selection> selections) {
  impl_->CheckSelections(selections);
  // One budget for the whole call. Groups of unsorted data groups are read together, in one
  // pass per data group and one chunk per group; the others one by one, as Read reads them.
  ReadLimits budget;
  budget.Reset(impl_->in.FileSize());
  std::vector<std::vector<Column>> result(selections.size());
  std::vector<std::vector<std::uint8_t>> invalid;
  std::vector<Selection> unsorted;
  std::vector<std::size_t> unsortedAt;
  std::uint64_t most = 1;
  for (std::size_t i = 0; i < selections.size(); ++i) {
    const Selection& s = selections[i];
    if (impl_->GroupAt(s.group).recordIdCount == 0) {
      result[i] = impl_->ReadWithin(*this, budget, s.group, s.channels, {}, invalid);
      continue;
    }
    const std::uint64_t records = impl_->ReadableRecords(s.group);
    impl_->TakeSampleBytes(budget, s.group, s.channels, records);
    // Chunks large enough that every group comes in one.
    most = std::max({most, records, impl_->GroupAt(s.group).availableRecords});
    result[i] = impl_->NoValues(s.group, s.channels);
    unsorted.push_back(s);
    unsortedAt.push_back(i);
  }
  if (unsorted.empty()) return result;
  ChunkCursor cursor = Chunks(unsorted, static_cast<std::size_t>(std::min<std::uint64_t>(most, SIZE_MAX)));
  Chunk chunk;
  std::vector<bool> delivered(unsorted.size(), false);
  while (cursor.Next(chunk)) {
    const auto k = static_cast<std::size_t>(
        std::find_if(unsorted.begin(), unsorted.end(), [&](const Selection& s) { return s.group == chunk.group; }) -
        unsorted.begin());
    assert(k < unsorted.size() && !delivered[k] && result[unsortedAt[k]].size() == chunk.columns.size());
    delivered[k] = true;
    result[unsortedAt[k]] = std::move(chunk.columns);
    chunk = Chunk();
  }
  return result;
}

Column MdfFile::Read(std::size_t group, std::size_t channel, RecordRange range) {
  const std::size_t one[] = {channel};
  return std::move(Read(group, one, range).front());
}

std::vector<std::uint8_t> MdfFile::ReadAttachment(std::size_t attachment) {
  const Catalog& c = impl_->catalog;
  const std::string place = "AT " + std::to_string(attachment);
  if (attachment >= c.attachments.size())
    impl_->Fail(kStatusNotTx, {}, "there is no attachment " + std::to_string(attachment) + " (the file has " +
                                      std::to_string(c.attachments.size()) + ")");
  const Attachment& a = c.attachments[attachment];
  if (!a.embedded) impl_->Fail(kStatusNotTx, place, "the attachment is not embedded: it is the file " + a.fileName);
  const std::uint64_t at = impl_->attachments4[attachment];
  if (at > impl_->in.FileSize() || a.embeddedSize > impl_->in.FileSize() - at)
    impl_->Fail(kStatusDataBroken, place, "the embedded bytes (" + std::to_string(a.embeddedSize) + ") pass the end of the file");
  if (!FitsInMemory(a.embeddedSize))
    impl_->Fail(kStatusDataBroken, place, "the embedded bytes (" + std::to_string(a.embeddedSize) + ") are more than this process can hold");
  std::vector<std::uint8_t> stored(static_cast<std::size_t>(a.embeddedSize));
  impl_->in.ReadAt(at, stored.data(), stored.size());
  if (!a.compressed) return stored;
  if (a.originalSize > DataStream4::kMostInflated || a.originalSize > a.embeddedSize * DataStream4::kMostRatio + 64)
    impl_->Fail(kStatusDataBroken, place, "the attachment declares " + std::to_string(a.originalSize) + " bytes from " +
                                              std::to_string(a.embeddedSize) + " compressed ones, more than deflate can give");
  std::vector<std::uint8_t> out;
  std::string why;
  if (!Inflate(stored.data(), stored.size(), static_cast<std::size_t>(a.originalSize), out, why))
    impl_->Fail(kStatusDataBroken, place, "the attachment's compressed bytes: " + why);
  return out;
}

std::vector<std::uint8_t> MdfFile::ReadInvalid(std::size_t group, std::size_t channel, RecordRange range) {
  std::vector<std::uint8_t> out;
  if (!impl_->v4) {
    impl_->DecodableChannel(group, channel);
    return out;
  }
  const Channel4Plan& plan = impl_->plans4[&impl_->GroupAt(group) - impl_->catalog.groups.data()].channels.at(channel);
  if (!plan.hasInvalidBit && !plan.allInvalid && plan.source != ValueSource4::SignalData &&
      plan.source != ValueSource4::RemoteMaster) {
    impl_->DecodableChannel(group, channel);
    return out;
  }
  Chunk chunk;
  ChunkCursor cursor = Chunks(group, {channel}, 1u << 16, range);
  while (cursor.Next(chunk)) out.insert(out.end(), chunk.invalid[0].begin(), chunk.invalid[0].end());
  return out;
}

std::uint64_t MdfFile::RecordsOf(std::size_t group) {
  Group& g = impl_->catalog.groups[&impl_->GroupAt(group) - impl_->catalog.groups.data()];
  if (g.recordIdCount == 0 || (!impl_->v4 && g.recordIdCount > 2) || impl_->counted[group]) return g.availableRecords;
  if (impl_->v4) return CountUnsorted4(group);
  // One pass over the data group's section counts the records of all of its channel groups.
  const MDFDataGroupBlock& dg = *impl_->blocks[group].dataGroup;
  std::vector<UnsortedGroup> groups;
  for (const MDFChannelGroupBlock& cg : dg.channelGroups) groups.push_back({cg.recordId, cg.recordSize, cg.recordCount, false});
  impl_->in.Limits().Reset(impl_->in.FileSize());
  UnsortedGatherer pass(impl_->in, dg.dataRecords, dg.recordIdCount, std::move(groups), 0);
  UnsortedGatherer::Batch batch;
  while (pass.Next(batch)) {
  }
  for (std::size_t i = 0; i < impl_->catalog.groups.size(); ++i) {
    if (impl_->blocks[i].dataGroup != &dg) continue;
    Group& other = impl_->catalog.groups[i];
    const auto j = static_cast<std::size_t>(impl_->blocks[i].channelGroup - dg.channelGroups.data());
    other.availableRecords = pass.Taken(j);
    impl_->counted[i] = true;
    if (other.availableRecords < other.recordCount)
      other.diagnostics.push_back({kStatusUnknownRecordId, PlaceOf(other.dataGroup),
                                   "the unsorted data ends after " + std::to_string(other.availableRecords) + " of " +
                                       std::to_string(other.recordCount) + " records of this group"});
  }
  return g.availableRecords;
}

std::uint64_t MdfFile::CountUnsorted4(std::size_t group) {
  // One pass over the data group's stream counts the records of all of its channel groups.
  const Group4Plan& plan = impl_->plans4[group];
  const std::size_t dataGroup = impl_->catalog.groups[group].dataGroup;
  impl_->in.Limits().Reset(impl_->in.FileSize());
  UnsortedRecords4 pass(impl_->in, plan.fragments, plan.recordIdBytes, plan.layout, 0);
  UnsortedRecords4::Batch batch;
  while (pass.Next(batch)) {
  }
  for (std::size_t i = 0; i < impl_->catalog.groups.size(); ++i) {
    Group& other = impl_->catalog.groups[i];
    if (other.dataGroup != dataGroup) continue;
    other.availableRecords = std::min(other.recordCount, pass.Taken(impl_->plans4[i].layoutIndex));
    impl_->counted[i] = true;
    if (other.availableRecords < other.recordCount)
      other.diagnostics.push_back({kStatusUnknownRecordId, PlaceOf(other.dataGroup),
                                   "the unsorted data ends after " + std::to_string(other.availableRecords) + " of " +
                                       std::to_string(other.recordCount) + " records of this group" +
                                       (pass.Problem().empty() ? "" : ": " + pass.Problem())});
  }
  return impl_->catalog.groups[group].availableRecords;
}

std::vector<FileRegion> MdfFile::StoredRecords(std::size_t group) {
  const Group& g = impl_->GroupAt(group);
  std::vector<FileRegion> out;
  std::uint64_t left = g.availableRecords * g.recordSize;
  if (g.recordIdCount != 0 || left == 0) return out;
  if (!impl_->v4) {
    out.push_back({g.dataOffset, left});
    return out;
  }
  const Group4Plan& plan = impl_->plans4[group];
  if (plan.columns) return out;
  for (const DataFragment& f : plan.fragments) {
    if (left == 0) break;
    if (f.zipped || f.zeros) return {};
    const std::uint64_t take = std::min(left, f.size);
    if (take > 0) out.push_back({f.position, take});
    left -= take;
  }
  if (left != 0) return {};  // the fragments give fewer bytes than the records: as Records would say
  return out;
}

RecordRange MdfFile::TimeRange(std::size_t group, double from, double to) {
  const Group& g = impl_->GroupAt(group);
  if (g.master < 0) impl_->Fail(kStatusNotCn, PlaceOf(g.channelGroup, g.dataGroup), "the group has no master channel");
  const auto master = static_cast<std::size_t>(g.master);
  impl_->DecodableChannel(group, master);
  if (g.recordIdCount == 0 && !impl_->v4) {
    // Binary search over the master's values, one record read per step.
    const MDFChannelBlock& cn = impl_->blocks[group].channelGroup->channels[master];
    const Channel& ch = g.channels[master];
    std::vector<unsigned char> record(g.recordSize + kDecodeLoadPadding);
    Column value(ch.sampleType, ch.elementBytes, 1);
    auto at = [&](std::uint64_t i) {
      impl_->in.ReadAt(g.dataOffset + i * g.recordSize, record.data(), g.recordSize);
      ChannelDecoder::For(cn, g.recordSize, ch.sampleType, value.MutableData(), 1).DecodeOne(record.data(), 0);
      return value.AsDouble(0);
    };
    auto firstNotBelow = [&](double t, bool orEqual) {
      std::uint64_t lo = 0, hi = g.availableRecords;
      while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        const double v = at(mid);
        if (orEqual ? v <= t : v < t) lo = mid + 1;
        else hi = mid;
      }
      return lo;
    };
    const std::uint64_t first = firstNotBelow(from, false);
    const std::uint64_t last = firstNotBelow(to, true);
    return {first, last > first ? last - first : 0};
  }
  // Unsorted and MDF 4 data (whose blocks may be compressed): one pass over the master's values.
  std::uint64_t first = UINT64_MAX, last = 0;
  Chunk chunk;
  ChunkCursor cursor = Chunks(group, {master}, 65536);
  while (cursor.Next(chunk)) {
    for (std::size_t i = 0; i < chunk.count; ++i) {
      const double v = chunk.columns[0].AsDouble(i);
      if (v >= from && v <= to) {
        first = std::min(first, chunk.first + i);
        last = chunk.first + i + 1;
      }
    }
  }
  return first == UINT64_MAX ? RecordRange{0, 0} : RecordRange{first, last - first};
}

}  // namespace mesquon
