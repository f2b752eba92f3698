// The streaming writer: ID and HD blocks first, then the records as they come through a
// bounded buffer, then the blocks that describe them; the header's links are set last.
#include "mesquon/MdfWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

#include "BlockLayouts.h"
#include "ColumnPacker.h"
#include "FieldHelpers.h"
#include "MDFHeaderBlock.h"
#include "MDFIdBlock.h"
#include "MDFTextBlock.h"
#include "StagedFile.h"
#include "WriterLayout.h"
#include "WriterMetadata.h"
#include "WriterText.h"
#include "mesquon/Error.h"
#include "mesquon/QXMDFStatus.h"

namespace mesquon {

namespace {

using namespace layout;

// Records are gathered (encoded, or given their record IDs) in a buffer of this size and
// written with one call per buffer.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr std::uint64_t kMaxFileBytes = limit::kFileBytes;
constexpr std::uint64_t kMaxSortedGroups = limit::kField16;  // the HD data-group count
constexpr std::uint64_t kMaxUnsortedGroups = limit::kRecordId;
constexpr std::uint8_t kMaxMinor = 99;
constexpr std::uint16_t kVersionWithLongDg = 320;  // DG blocks carry their reserved field from here

// Today and now in local time, as the HD block writes them.
void LocalDateTime(std::string& date, std::string& time) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char buf[16];
  std::strftime(buf, sizeof buf, "%d:%m:%Y", &local);
  date = buf;
  std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  time = buf;
}

std::string GroupPlace(std::size_t g) { return "group " + std::to_string(g); }

}  // namespace

struct MdfWriter::Impl {
  WriterFormat format;
  MetadataForm form;
  StagedFile staged;
  MDFHeaderBlock hd;
  std::vector<PlannedGroup> groups;
  std::vector<std::uint8_t> buffer;
  std::uint64_t dataStart = 0;
  std::uint64_t metadataBytes = 0;
  std::size_t current = 0;  // sorted: the group being written; those before it are ended
  bool appending = false;
  bool broken = false;
  bool closed = false;

  explicit Impl(const std::filesystem::path& path) : staged(path) {}

  const std::string& Path() const { return staged.PathText(); }
  qxfw::File& Out() { return staged.Out(); }

  [[noreturn]] void Refuse(const std::string& place, const std::string& why) const {
    throw Error(kStatusFileCreateFailed, Path(), place, why);
  }

  // A failure of the file layer ends the writer: the temporary file goes.
  [[noreturn]] void FailWrite(const qxfw::FileException& e) {
    broken = true;
    staged.Discard();
    Refuse({}, std::string("writing the file failed: ") +
                   (e.OsError() ? std::generic_category().message(e.OsError()) : std::string(e.what())));
  }

  void Usable() const {
    if (closed) Refuse({}, "the writer is closed");
    if (broken) Refuse({}, "the writer failed earlier; nothing more is written");
  }

  PlannedGroup& GroupAt(std::size_t g) {
    if (g >= groups.size())
      Refuse({}, "there is no group " + std::to_string(g) + " (" + std::to_string(groups.size()) + " defined)");
    return groups[g];
  }

  // Whether records may go to group g now; nothing changes yet.
  PlannedGroup& Admit(std::size_t g) {
    Usable();
    PlannedGroup& group = GroupAt(g);
    if (!format.unsorted && appending && g < current)
      Refuse(GroupPlace(g), "the group was ended when group " + std::to_string(current) +
                                " was appended to; a sorted file takes the groups in order");
    return group;
  }

  // Record IDs before the record (0 or 1) and after it (0 or 1).
  std::size_t Lead() const { return format.unsorted ? 1u : 0u; }
  std::size_t Trail() const { return format.unsorted && format.recordIds == 2 ? 1u : 0u; }
  std::size_t Stride(const PlannedGroup& group) const { return Lead() + group.layout.recordSize + Trail(); }

  // Starts count records of group g that take bytes in the file: ends the groups before it
  // (sorted), and refuses what would carry the file past what its links address.
  void Begin(std::size_t g, std::uint64_t count, std::uint64_t bytes) {
    if (!appending) {
      appending = true;
      metadataBytes = MetadataBytes(groups, form);
    }
    const std::uint64_t at = Out().GetPosition();
    if (at + bytes + metadataBytes > kMaxFileBytes)
      Refuse(GroupPlace(g), std::to_string(count) + " more records would carry the file past 4 GiB, which MDF 3 "
                                                    "links cannot address; they are not written");
    Group& layout = groups[g].layout;
    if (format.unsorted) {
      if (at == dataStart)
        for (PlannedGroup& each : groups) each.layout.dataOffset = dataStart;
    } else {
      current = g;
      if (layout.recordCount == 0) layout.dataOffset = at;
    }
    layout.recordCount += count;
    layout.availableRecords = layout.recordCount;
  }
};

MdfWriter::MdfWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MdfWriter::~MdfWriter() = default;
MdfWriter::MdfWriter(MdfWriter&&) noexcept = default;
MdfWriter& MdfWriter::operator=(MdfWriter&&) noexcept = default;

namespace {
MdfWriter::Impl& Live(const std::unique_ptr<MdfWriter::Impl>& impl) {
  if (!impl) throw Error(kStatusFileCreateFailed, {}, {}, "the writer has been moved from");
  return *impl;
}
}  // namespace

GroupSpec SpecOf(const Group& group) {
  GroupSpec spec;
  spec.comment = group.comment;
  spec.recordSize = group.recordSize;
  spec.channels.reserve(group.channels.size());
  for (const Channel& c : group.channels) {
    ChannelSpec& s = spec.channels.emplace_back();
    s.shortName = c.shortName;
    s.longName = c.longName;
    s.displayName = c.displayName;
    s.description = c.description;
    s.comment = c.comment;
    s.channelType = c.channelType;
    s.dataType = c.dataType;
    s.bitCount = c.bitCount;
    if (c.remoteGroup < 0) s.bitPosition = c.BitPosition();
    s.sampleRate = c.sampleRate;
    s.rangeValid = c.rangeValid;
    s.minimum = c.minimum;
    s.maximum = c.maximum;
    s.conversion = c.conversion;
  }
  return spec;
}

MdfWriter MdfWriter::Create(const std::filesystem::path& path, WriterOptions options) {
  const auto u8 = path.u8string();
  const std::string pathText(reinterpret_cast<const char*>(u8.c_str()), u8.size());
  const std::string header = "header";
  const TextPlace at{pathText, header};
  auto refuse = [&](const std::string& why) { throw Error(kStatusFileCreateFailed, pathText, header, why); };
  if (options.versionMajor != 2 && options.versionMajor != 3)
    refuse("version " + std::to_string(options.versionMajor) + ".x cannot be written; only 2.x and 3.x");
  if (options.versionMinor > kMaxMinor)
    refuse("the minor version " + std::to_string(options.versionMinor) + " has more than two digits");
  if (options.recordIds != 1 && options.recordIds != 2)
    refuse(std::to_string(options.recordIds) + " record IDs per record; an unsorted file has 1 or 2");
  if (options.date.empty() || options.time.empty()) {
    std::string date, time;
    LocalDateTime(date, time);
    if (options.date.empty()) options.date = date;
    if (options.time.empty()) options.time = time;
  }
  MDFIdBlock id;
  MDFHeaderBlock hd;
  id.Init();
  hd.Init();
  char formatId[16];
  std::snprintf(formatId, sizeof formatId, "%u.%02u    ", unsigned{options.versionMajor}, unsigned{options.versionMinor});
  id.formatId = qxfw::WString(qxfw::FromUtf8(std::string(formatId, id::kTextWidth)));
  id.version = static_cast<std::uint16_t>(options.versionMajor * 100 + options.versionMinor);
  id.programId = StoredText(options.programId, id::kTextWidth, "program identifier", at);
  hd.date = StoredText(options.date, hd::kDateWidth, "date", at);
  hd.time = StoredText(options.time, hd::kTimeWidth, "time", at);
  hd.author = StoredText(options.author, hd::kNameWidth, "author", at);
  hd.organization = StoredText(options.organization, hd::kNameWidth, "organization", at);
  hd.project = StoredText(options.project, hd::kNameWidth, "project", at);
  hd.subject = StoredText(options.subject, hd::kNameWidth, "subject", at);
  const std::string comment = ToNarrow(StoredText(options.comment, tx::kMaxText, "file comment", at));
  const std::string program = ToNarrow(StoredText(options.programData, tx::kMaxText, "program data", at));

  auto impl = std::make_unique<Impl>(path);
  impl->format = {pathText, options.versionMajor, options.unsorted, options.recordIds};
  impl->form = {options.versionMajor, id.version >= kVersionWithLongDg ? static_cast<std::uint16_t>(dg::kSize)
                                                                      : static_cast<std::uint16_t>(dg::kSizeShort),
                options.unsorted, options.recordIds};
  std::uint64_t p = id::kSize + hd::kSize;
  hd.fileComment = comment.empty() ? 0 : static_cast<std::uint32_t>(p);
  p += comment.empty() ? 0 : comment.size() + tx::kOverhead;
  hd.programBlock = program.empty() ? 0 : static_cast<std::uint32_t>(p);
  impl->hd = hd;
  try {
    qxfw::File& out = impl->Out();
    id.Write(out);
    hd.Write(out);
    if (!comment.empty()) WriteVariableTextBlock(out, "TX", comment);
    if (!program.empty()) WriteVariableTextBlock(out, "PR", program);
  } catch (const qxfw::FileException& e) {
    impl->FailWrite(e);
  }
  impl->dataStart = impl->Out().GetPosition();
  return MdfWriter(std::move(impl));
}

std::size_t MdfWriter::AddGroup(const GroupSpec& spec) {
  Impl& w = Live(impl_);
  w.Usable();
  const std::size_t index = w.groups.size();
  if (w.appending) w.Refuse(GroupPlace(index), "groups are defined before the first append");
  const std::uint64_t most = w.format.unsorted ? kMaxUnsortedGroups : kMaxSortedGroups;
  if (index >= most)
    w.Refuse(GroupPlace(index), std::string("a ") + (w.format.unsorted ? "unsorted" : "sorted") + " file holds " +
                                    std::to_string(most) + " groups");
  w.groups.push_back(PlanGroup(spec, index, w.format));
  return index;
}

const Group& MdfWriter::Layout(std::size_t group) const { return Live(impl_).GroupAt(group).layout; }

void MdfWriter::AppendRecords(std::size_t group, Span<const std::uint8_t> records) {
  Impl& w = Live(impl_);
  PlannedGroup& g = w.Admit(group);
  const std::size_t size = g.layout.recordSize;
  if (records.size() % size != 0)
    w.Refuse(GroupPlace(group), std::to_string(records.size()) + " bytes are not a whole number of records of " +
                                    std::to_string(size) + " bytes");
  const std::size_t count = records.size() / size;
  if (count == 0) return;
  const std::size_t stride = w.Stride(g);
  w.Begin(group, count, std::uint64_t{count} * stride);
  try {
    qxfw::File& out = w.Out();
    if (!w.format.unsorted) {
      out.Write(records.data(), records.size());
      return;
    }
    if (w.buffer.empty()) w.buffer.resize(kBufferBytes);
    const std::size_t perBuffer = kBufferBytes / stride;
    const auto id = static_cast<std::uint8_t>(g.layout.recordId);
    const bool trail = w.Trail() != 0;
    for (std::size_t first = 0; first < count; first += perBuffer) {
      const std::size_t n = std::min(perBuffer, count - first);
      std::uint8_t* dst = w.buffer.data();
      const std::uint8_t* src = records.data() + first * size;
      for (std::size_t i = 0; i < n; ++i, dst += stride, src += size) {
        dst[0] = id;
        std::memcpy(dst + 1, src, size);
        if (trail) dst[1 + size] = id;
      }
      out.Write(w.buffer.data(), n * stride);
    }
  } catch (const qxfw::FileException& e) {
    w.FailWrite(e);
  }
}

void MdfWriter::AppendRecordsFrom(std::size_t group, const std::filesystem::path& source, Span<const FileRegion> regions) {
  Impl& w = Live(impl_);
  PlannedGroup& g = w.Admit(group);
  const std::size_t size = g.layout.recordSize;
  std::uint64_t total = 0;
  for (const FileRegion& r : regions) {
    if (r.size > UINT64_MAX - total) w.Refuse(GroupPlace(group), "the regions to copy add up to more bytes than a file holds");
    total += r.size;
  }
  if (total % size != 0)
    w.Refuse(GroupPlace(group), std::to_string(total) + " bytes are not a whole number of records of " + std::to_string(size) + " bytes");
  if (total == 0) return;
  const auto u8 = source.u8string();
  const std::string sourceText(reinterpret_cast<const char*>(u8.c_str()), u8.size());
  qxfw::File in;
  if (!in.Open(qxfw::WString(source.u16string()), qxfw::File::modeRead))
    w.Refuse(GroupPlace(group), "the file to copy records from, " + sourceText + ", cannot be opened");
  const qxfw::FileException sourceEnds("the file to copy records from ends before them", 0);
  try {
    if (w.format.unsorted) {
      // Each record gets its record IDs: a buffer of whole records at a time.
      std::vector<std::uint8_t> records(std::max<std::size_t>(kBufferBytes / size, 1) * size);
      std::size_t filled = 0;
      for (const FileRegion& r : regions) {
        for (std::uint64_t done = 0; done < r.size;) {
          const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(r.size - done, records.size() - filled));
          in.Seek(r.offset + done);
          if (in.Read(records.data() + filled, n) != n) throw sourceEnds;
          filled += n;
          done += n;
          if (filled == records.size()) {
            AppendRecords(group, {records.data(), filled});
            filled = 0;
          }
        }
      }
      if (filled > 0) AppendRecords(group, {records.data(), filled});
      return;
    }
    w.Begin(group, total / size, total);
    for (const FileRegion& r : regions)
      if (w.Out().CopyFrom(in, r.offset, r.size) != r.size) throw sourceEnds;
  } catch (const qxfw::FileException& e) {
    w.FailWrite(e);
  }
}

void MdfWriter::AppendColumns(std::size_t group, Span<const Column> columns) {
  Impl& w = Live(impl_);
  PlannedGroup& g = w.Admit(group);
  const std::vector<Channel>& channels = g.layout.channels;
  const std::string place = GroupPlace(group);
  if (channels.empty()) w.Refuse(place, "a group without channels takes records, not columns");
  if (columns.size() != channels.size())
    w.Refuse(place, std::to_string(columns.size()) + " columns for " + std::to_string(channels.size()) + " channels");
  const std::size_t count = columns[0].Size();
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const Column& c = columns[k];
    const Channel& ch = channels[k];
    const std::string column = "column " + std::to_string(k) + " (" + ch.Name() + ")";
    if (c.Type() != ch.sampleType)
      w.Refuse(place, column + " holds " + SampleTypeName(c.Type()) + " values; the channel takes " +
                          SampleTypeName(ch.sampleType));
    if (c.Variable()) {
      // Values of their own lengths fill the channel's width from its start, the rest zero.
      for (std::size_t i = 0; i < c.Size(); ++i)
        if (c.BytesAt(i).size() > ch.elementBytes)
          w.Refuse(place, column + " value " + std::to_string(i) + " holds " + std::to_string(c.BytesAt(i).size()) +
                              " bytes; the channel takes " + std::to_string(ch.elementBytes));
    } else if (c.ElementBytes() != ch.elementBytes) {
      w.Refuse(place, column + " holds elements of " + std::to_string(c.ElementBytes()) + " bytes; the channel takes " +
                          std::to_string(ch.elementBytes));
    }
    if (c.Size() != count)
      w.Refuse(place, column + " holds " + std::to_string(c.Size()) + " values; column 0 holds " + std::to_string(count));
  }
  if (count == 0) return;
  const std::size_t stride = w.Stride(g);
  w.Begin(group, count, std::uint64_t{count} * stride);
  if (w.buffer.empty()) w.buffer.resize(kBufferBytes);
  const std::size_t perBuffer = kBufferBytes / stride;
  const std::size_t idBytes = w.Lead();
  const std::size_t trail = w.Trail() ? idBytes + g.layout.recordSize : 0;  // where the second ID goes
  const auto id = static_cast<std::uint8_t>(g.layout.recordId);
  try {
    for (std::size_t first = 0; first < count; first += perBuffer) {
      const std::size_t n = std::min(perBuffer, count - first);
      std::memset(w.buffer.data(), 0, n * stride);
      if (idBytes)
        for (std::size_t i = 0; i < n; ++i) w.buffer[i * stride] = id;
      if (trail)
        for (std::size_t i = 0; i < n; ++i) w.buffer[i * stride + trail] = id;
      for (std::size_t k = 0; k < columns.size(); ++k)
        PackColumn(columns[k], first, n, channels[k], w.buffer.data() + idBytes, stride);
      w.Out().Write(w.buffer.data(), n * stride);
    }
  } catch (const qxfw::FileException& e) {
    w.FailWrite(e);
  }
}

void MdfWriter::Close() {
  Impl& w = Live(impl_);
  w.Usable();
  try {
    qxfw::File& out = w.Out();
    const std::uint64_t end = out.GetPosition() + MetadataBytes(w.groups, w.form);
    if (end > kMaxFileBytes) {
      w.broken = true;
      w.staged.Discard();
      w.Refuse({}, "the file's blocks would end past 4 GiB, which MDF 3 links cannot address");
    }
    w.hd.firstDataGroup = WriteMetadata(out, w.groups, w.form, w.Path());
    w.hd.dataGroupCount = static_cast<std::uint16_t>(w.format.unsorted ? (w.groups.empty() ? 0 : 1) : w.groups.size());
    out.Seek(hd::kOffset);
    w.hd.Write(out);
  } catch (const qxfw::FileException& e) {
    w.FailWrite(e);
  } catch (...) {
    w.broken = true;
    w.staged.Discard();
    throw;
  }
  try {
    w.staged.Commit();
  } catch (...) {
    w.broken = true;
    throw;
  }
  w.closed = true;
}

}  // namespace mesquon
