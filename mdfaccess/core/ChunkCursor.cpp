// Streaming records: sorted sections in chunks of whole records; unsorted ones in one pass that
// gathers the records of every chosen group of the data group at once. Each chunk is decoded
// column by column.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <optional>

#include "ChannelDecoder.h"
#include "HalfFloat.h"
#include "MdfFileImpl.h"
#include "RangeDecode.h"
#include "RecordSources.h"
#include "SignalData4.h"
#include "SortedRecords4.h"
#include "Text4.h"
#include "UnsortedPass.h"
#include "UnsortedRecords4.h"
#include "mesquon/QXMDFStatus.h"
#include "qxfw/MemoryAdvice.h"

namespace mesquon {

namespace {
// Records of an unsorted group gathered before they are decoded.
constexpr std::size_t kBatchBytes = 128u << 10;
// New columns of a chunk are advised from this size on, all of them together.
constexpr std::size_t kAdviseBytes = 1u << 20;
}  // namespace

struct ChunkCursor::Impl {
  // One chosen group: its channels, the records still to deliver, the chunk being filled, and
  // records fetched but not yet decoded (valid until the stage's source is asked again, which
  // happens only once they are taken).
  struct Part {
    std::size_t index = 0;  // in the catalog
    const Group* group = nullptr;
    GroupBlocks blocks;
    std::vector<std::size_t> channels;
    std::uint64_t next = 0;  // index of the next record to decode
    std::uint64_t end = 0;
    Chunk building;
    std::size_t capacity = 0;  // records the chunk being filled takes
    std::vector<ChannelDecoder> decoders;
    const Group4Plan* plan4 = nullptr;  // MDF 4 groups
    std::vector<std::size_t> indexColumns;  // MDF 4 virtual channels: the record index
    std::vector<ChannelDecoder> invalidDecoders;  // MDF 4 invalidation bits
    std::vector<std::size_t> allInvalid;          // columns whose values are all invalid
    // MDF 4 Latin-1 and UTF-16 texts: their fields decoded into raw, then converted.
    struct Transcoded {
      std::size_t column = 0;
      std::uint8_t from = 0;
      Column raw;
    };
    std::vector<Transcoded> transcoded;
    // MDF 4 half-precision floats: their bits decoded into raw, then widened.
    struct Widened {
      std::size_t column = 0;
      Column raw;
    };
    std::vector<Widened> widened;
    // MDF 4 VLSD channels: the offsets decoded from the records, then each value taken from the
    // signal data, which is read on from chunk to chunk.
    struct Variable {
      std::size_t column = 0;
      std::size_t channel = 0;
      Column offsets;
      std::unique_ptr<SignalData4> data;
      bool failed = false;  // its values are empty and invalid from here on
    };
    std::vector<Variable> variables;
    // Remote masters (4.2): the other group's master channel read alongside, through a cursor
    // of its own, and taken as this group's records are decoded.
    struct Remote {
      std::size_t column = 0;
      std::size_t channel = 0;
      std::unique_ptr<Impl> cursor;
      Chunk chunk;
      std::size_t used = 0;  // values of chunk taken
      bool ended = false;    // that group has no more records
    };
    std::vector<Remote> remotes;
    const unsigned char* pending = nullptr;
    std::size_t pendingCount = 0;
    Chunk spare;  // storage of a chunk of this part, for its next one
  };
  // Parts read together: one sorted group, or the chosen groups of one unsorted data group.
  struct Stage {
    std::vector<std::size_t> parts;
    bool unsorted = false;
  };

  MdfFile::Impl& file;
  BlockReader* in;  // the file's reader, or ownIn
  std::optional<BlockReader> ownIn;
  std::vector<Part> parts;
  std::vector<Stage> stages;
  std::size_t stage = 0;
  bool started = false;
  bool drained = false;  // the current stage's source has nothing more
  std::size_t chunkRecords;
  RecordBuffer sortedBuffer;  // the sequential source's, kept for each one made after it
  std::optional<SortedChunks> sorted;
  // Large chunks of sorted MDF 3 records are decoded in ranges on several threads.
  SharedDecoder shared;
  std::optional<UnsortedGatherer> unsorted;
  // An MDF 3 unsorted stage that is decoded from its first records on: the pass decodes
  // straight into the chunks, on two threads where that pays, and pauses where one fills.
  std::optional<UnsortedPass> pass;
  std::vector<const std::vector<ChannelDecoder>*> passDecoders;
  std::vector<std::uint64_t> passBase, passPauseAt;
  std::optional<SortedRecords4> sorted4;
  std::optional<UnsortedRecords4> unsorted4;
  std::vector<std::size_t> partOfChannelGroup;  // of the unsorted stage: part per CG, or SIZE_MAX
  // Signal data is read through a reader of its own, so that its reads, and what its values
  // take, have a budget of their own beside the records'.
  std::optional<BlockReader> signalIn;
  std::string signalProblem;  // why no signal data can be read at all
  std::vector<unsigned char> utf8;

  Impl(MdfFile::Impl& f, std::vector<Selection> selections, std::size_t chunk, RecordRange range)
      : file(f), in(&f.in), chunkRecords(std::max<std::size_t>(chunk, 1)), shared(qxfw::WString(f.path.u16string())) {
    for (Selection& s : selections) {
      Part p;
      p.index = s.group;
      p.group = &f.GroupAt(s.group);
      p.blocks = f.blocks[s.group];
      if (f.v4) p.plan4 = &f.plans4[s.group];
      p.channels = std::move(s.channels);
      const Group& g = *p.group;
      const std::uint64_t limit = g.recordIdCount == 0 || f.v4 ? g.availableRecords : g.recordIdCount <= 2 ? g.recordCount : 0;
      p.next = std::min(range.first, limit);
      p.end = range.count > limit - p.next ? limit : p.next + range.count;
      // An unsorted group's records are counted as they are found: its chunks are sized for no
      // more records than its data could hold, whatever it declares (a record that the end of
      // the data cuts counts as one).
      if (g.recordIdCount != 0) {
        const std::uint64_t section =
            f.v4 ? p.plan4->streamBytes : f.in.FileSize() > g.dataOffset ? f.in.FileSize() - g.dataOffset : 0;
        const std::uint64_t perRecord = std::uint64_t{g.recordSize} + (f.v4 ? g.recordIdBytes : g.recordIdCount);
        p.end = std::min(p.end, std::max(p.next, RecordsSectionHolds(section, perRecord, p.end)));
      }
      parts.push_back(std::move(p));
    }
    // Groups of one unsorted data group share a stage, in the order the first of them was chosen.
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const Part& p = parts[i];
      if (p.group->recordIdCount != 0) {
        auto same = std::find_if(stages.begin(), stages.end(), [&](const Stage& s) {
          const Part& q = parts[s.parts.front()];
          return s.unsorted && (p.plan4 ? q.group->dataGroup == p.group->dataGroup : q.blocks.dataGroup == p.blocks.dataGroup);
        });
        if (same != stages.end()) {
          same->parts.push_back(i);
          continue;
        }
      }
      stages.push_back({{i}, p.group->recordIdCount != 0});
    }
  }

  // A fresh chunk for the part, of at most chunkRecords records, with its decoders.
  void StartChunk(Part& p) {
    const Group& g = *p.group;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunkRecords, p.end - p.next));
    p.building.group = p.index;
    p.building.first = p.next;
    p.building.count = 0;
    p.capacity = n;
    p.building.columns.resize(p.channels.size());
    p.indexColumns.clear();
    // Every chunk of the part plans the same decoders in the same order: after the first, each
    // only takes its new buffer.
    std::size_t decodersUsed = 0, invalidUsed = 0;
    auto plan = [&](std::vector<ChannelDecoder>& list, std::size_t& used, const MDFChannelBlock& cn, SampleType type,
                    void* dst) {
      if (used < list.size() && list[used].kind != ChannelDecoder::Kind::None && dst)
        list[used].Retarget(dst, n);
      else if (used < list.size())
        list[used] = ChannelDecoder::For(cn, g.recordSize, type, dst, n);
      else
        list.push_back(ChannelDecoder::For(cn, g.recordSize, type, dst, n));
      ++used;
    };
    p.allInvalid.clear();
    std::size_t transcodedUsed = 0, widenedUsed = 0;
    p.building.invalid.resize(p.channels.size());
    // Columns that grow are new memory, filled whole: advised together, so that they get large
    // pages present at once instead of a fault per small page.
    std::vector<qxfw::MemoryRange> grown;
    std::size_t grownBytes = 0;
    for (std::size_t i = 0; i < p.channels.size(); ++i) {
      const Channel& ch = g.channels[p.channels[i]];
      Column& column = p.building.columns[i];
      const std::uint8_t* before = column.Data();
      column.Reset(ch.sampleType, ch.elementBytes, n);
      if (column.Data() != before && column.Data()) {
        grown.push_back({column.MutableData(), n * column.ElementBytes()});
        grownBytes += n * column.ElementBytes();
      }
    }
    if (grownBytes >= kAdviseBytes) qxfw::PrepareForFill(grown.data(), grown.size());
    p.transcoded.resize(0);
    p.widened.resize(0);
    for (std::size_t i = 0; i < p.channels.size(); ++i) {
      const Channel& ch = g.channels[p.channels[i]];
      std::vector<std::uint8_t>& invalid = p.building.invalid[i];
      invalid.clear();
      if (p.plan4) {
        const Channel4Plan& c4 = p.plan4->channels[p.channels[i]];
        if (c4.hasInvalidBit || c4.allInvalid || c4.source == ValueSource4::SignalData ||
            c4.source == ValueSource4::RemoteMaster)
          invalid.resize(n);
        if (c4.allInvalid) p.allInvalid.push_back(i);
        else if (c4.hasInvalidBit)
          plan(p.invalidDecoders, invalidUsed, c4.invalidBit, SampleType::U8, invalid.data());
      }
      if (p.plan4 && p.plan4->channels[p.channels[i]].source == ValueSource4::RecordIndex) {
        p.indexColumns.push_back(i);
        continue;
      }
      if (p.plan4 && p.plan4->channels[p.channels[i]].source == ValueSource4::RemoteMaster) {
        if (std::none_of(p.remotes.begin(), p.remotes.end(), [&](const Part::Remote& r) { return r.column == i; })) {
          Part::Remote& r = p.remotes.emplace_back();
          r.column = i;
          r.channel = p.channels[i];
        }
        continue;
      }
      const MDFChannelBlock& cn =
          p.plan4 ? p.plan4->channels[p.channels[i]].decode : p.blocks.channelGroup->channels[p.channels[i]];
      if (p.plan4 && p.plan4->channels[p.channels[i]].source == ValueSource4::SignalData) {
        auto v = std::find_if(p.variables.begin(), p.variables.end(), [&](const Part::Variable& x) { return x.column == i; });
        if (v == p.variables.end()) {
          v = p.variables.emplace(p.variables.end());
          v->column = i;
          v->channel = p.channels[i];
        }
        v->offsets.Reset(SampleType::U64, 8, n);
        plan(p.decoders, decodersUsed, cn, SampleType::U64, v->offsets.MutableData());
        continue;
      }
      if (p.plan4 && p.plan4->channels[p.channels[i]].half) {
        if (widenedUsed == p.widened.size()) p.widened.emplace_back();
        Part::Widened& w = p.widened[widenedUsed++];
        w.column = i;
        w.raw.Reset(SampleType::U16, 2, n);
        plan(p.decoders, decodersUsed, cn, SampleType::U16, w.raw.MutableData());
        continue;
      }
      if (p.plan4 && p.plan4->channels[p.channels[i]].textFrom) {
        const Channel4Plan& c4 = p.plan4->channels[p.channels[i]];
        if (transcodedUsed == p.transcoded.size()) p.transcoded.emplace_back();
        Part::Transcoded& t = p.transcoded[transcodedUsed++];
        t.column = i;
        t.from = c4.textFrom;
        t.raw.Reset(SampleType::Bytes, c4.fieldBytes, n);
        plan(p.decoders, decodersUsed, cn, SampleType::Bytes, t.raw.MutableData());
        continue;
      }
      plan(p.decoders, decodersUsed, cn, ch.sampleType, p.building.columns[i].MutableData());
    }
    p.decoders.resize(decodersUsed);
    p.invalidDecoders.resize(invalidUsed);
  }

  // decoding: the records are decoded as they come (Next), not handed out as stored.
  void Begin(const Stage& s, bool decoding) {
    sorted.reset();
    unsorted.reset();
    pass.reset();
    sorted4.reset();
    unsorted4.reset();
    drained = false;
    for (std::size_t i : s.parts)
      if (parts[i].next < parts[i].end) StartChunk(parts[i]);
    // Every stage has the whole record budget of the file: one pass over a section.
    in->Limits().Reset(in->FileSize());
    Part& first = parts[s.parts.front()];
    if (first.plan4 && s.unsorted) {
      const Group4Plan& plan = *first.plan4;
      partOfChannelGroup.assign(plan.layout.size(), SIZE_MAX);
      std::vector<Unsorted4Group> groups = plan.layout;
      bool any = false;
      for (std::size_t i : s.parts) {
        if (parts[i].next >= parts[i].end) continue;
        partOfChannelGroup[parts[i].plan4->layoutIndex] = i;
        groups[parts[i].plan4->layoutIndex].collect = true;
        groups[parts[i].plan4->layoutIndex].wanted = parts[i].end;
        any = true;
      }
      if (any) unsorted4.emplace(*in, plan.fragments, plan.recordIdBytes, std::move(groups), kBatchBytes);
      return;
    }
    if (first.plan4) {
      const Group4Plan& plan = *first.plan4;
      if (first.next < first.end) {
        if (plan.columns)
          sorted4.emplace(*in, plan.fragments, plan.invalFragments, plan.dataBytes, plan.invalBytes, first.next,
                          first.end - first.next, chunkRecords);
        else
          sorted4.emplace(*in, plan.fragments, first.group->recordSize, first.next, first.end - first.next, chunkRecords);
      }
      return;
    }
    if (!s.unsorted) {
      if (first.next < first.end)
        sorted.emplace(*in, first.group->dataOffset, first.group->recordSize, first.next, first.end - first.next,
                       chunkRecords, SortedChunks::CutRecord::Drop, &sortedBuffer);
      return;
    }
    const MDFDataGroupBlock& dg = *first.blocks.dataGroup;
    partOfChannelGroup.assign(dg.channelGroups.size(), SIZE_MAX);
    bool any = false;
    for (std::size_t i : s.parts) {
      const auto cg = static_cast<std::size_t>(parts[i].blocks.channelGroup - dg.channelGroups.data());
      if (parts[i].next < parts[i].end) {
        partOfChannelGroup[cg] = i;
        any = true;
      }
    }
    if (!any || dg.recordIdCount > 2) return;
    // The pass, from the first records on, where every chunk that pauses it is large enough to
    // pay for the threads' meeting there (as large as a sorted chunk shared out).
    const auto passPays = [&](std::size_t i) {
      const Part& p = parts[i];
      return p.next == 0 && (p.capacity >= p.end || DecodeRangesFor(std::uint64_t{p.capacity} * p.group->recordSize) >= 2);
    };
    // The chosen groups' records up to their ends; the others are walked over only.
    std::vector<UnsortedGroup> groups;
    for (std::size_t j = 0; j < dg.channelGroups.size(); ++j) {
      const MDFChannelGroupBlock& cg = dg.channelGroups[j];
      const bool chosen = partOfChannelGroup[j] != SIZE_MAX;
      groups.push_back({cg.recordId, cg.recordSize, chosen ? parts[partOfChannelGroup[j]].end : 0, chosen});
    }
    if (!decoding || !std::all_of(s.parts.begin(), s.parts.end(), passPays)) {
      unsorted.emplace(*in, dg.dataRecords, dg.recordIdCount, std::move(groups), kBatchBytes);
      return;
    }
    passDecoders.assign(groups.size(), nullptr);
    passBase.assign(groups.size(), 0);
    passPauseAt.assign(groups.size(), 0);
    pass.emplace(*in, dg.dataRecords, dg.recordIdCount, std::move(groups), kBatchBytes);
  }

  // Fetches the next records of the stage into their part's pending; false when the source
  // has nothing more.
  bool Fetch(const Stage& s) {
    if (!s.unsorted) {
      Part& p = parts[s.parts.front()];
      if (p.plan4) {
        if (sorted4 && sorted4->Next(p.pending, p.pendingCount)) return true;
        if (sorted4 && !sorted4->Problem().empty()) NoteDataProblem(p, sorted4->Problem());
        return false;
      }
      return sorted && sorted->Next(p.pending, p.pendingCount);
    }
    UnsortedGatherer::Batch b;
    while ((unsorted && unsorted->Next(b)) || (unsorted4 && unsorted4->Next(b))) {
      const std::size_t owner = partOfChannelGroup[b.group];
      if (owner == SIZE_MAX) continue;
      Part& p = parts[owner];
      // Records before the range are passed over, and those after it.
      const std::uint64_t batchEnd = std::min(b.first + b.count, p.end);
      if (batchEnd <= p.next) continue;
      const std::size_t skip = b.first < p.next ? static_cast<std::size_t>(p.next - b.first) : 0;
      p.pending = b.records + skip * p.group->recordSize;
      p.pendingCount = static_cast<std::size_t>(batchEnd - b.first) - skip;
      return true;
    }
    if (unsorted4 && !unsorted4->Problem().empty())
      for (std::size_t i : s.parts)
        if (parts[i].next < parts[i].end) NoteDataProblem(parts[i], unsorted4->Problem());
    return false;
  }

  // The values of the part's VLSD channels for the n records just decoded. A value that the
  // signal data cannot give (or that would take the read past its memory budget) is empty and
  // marked invalid, as is every later value of its channel; its group says why, once. The
  // other channels keep their values.
  void TakeValues(Part& p, std::size_t n) {
    const std::size_t from = p.building.count;
    if (!signalIn) {
      signalIn.emplace();
      if (!signalIn->Open(qxfw::WString(file.path.u16string()))) signalProblem = "the file cannot be opened again";
      signalIn->Limits().Reset(signalIn->FileSize());
    }
    for (Part::Variable& v : p.variables) {
      const Channel4Plan& plan = p.plan4->channels[v.channel];
      if (!v.data) {
        if (plan.signalGroup != SIZE_MAX)
          v.data = std::make_unique<SignalData4>(*signalIn, p.plan4->fragments, p.plan4->recordIdBytes, p.plan4->layout,
                                                 plan.signalGroup);
        else
          v.data = std::make_unique<SignalData4>(*signalIn, plan.signal);
      }
      Column& out = p.building.columns[v.column];
      std::uint8_t* invalid = p.building.invalid[v.column].data();
      const auto offsets = v.offsets.Values<std::uint64_t>();
      for (std::size_t r = from; r < from + n; ++r) {
        if (!v.failed) {
          Span<const unsigned char> value;
          const std::string why = ValueAt(plan, *v.data, offsets[r], out.Type(), value);
          if (why.empty()) {
            out.SetValue(r, value);
            continue;
          }
          v.failed = true;
          NoteGroupProblem(p, "channel " + p.group->channels[v.channel].Name() + ", the signal data: " + why +
                                  "; its values from record " + std::to_string(p.next + (r - from)) +
                                  " on are empty and marked invalid");
        }
        out.SetValue(r, {});
        invalid[r] = 1;
      }
    }
  }

  // The values of the part's remote masters for the n records just decoded: value i of the
  // master group for record i. Where that group has no more records, the values are 0 and
  // marked invalid, and the group says so, once.
  void TakeRemote(Part& p, std::size_t n) {
    const std::size_t from = p.building.count;
    for (Part::Remote& r : p.remotes) {
      const Channel& ch = p.group->channels[r.channel];
      const auto masterGroup = static_cast<std::size_t>(ch.remoteGroup);
      if (!r.cursor && !r.ended) {
        std::vector<Selection> one;
        one.push_back({masterGroup, {p.plan4->channels[r.channel].remoteChannel}});
        r.cursor = std::make_unique<Impl>(file, std::move(one), chunkRecords, RecordRange{p.next, p.end - p.next});
        // A reader of its own: the two groups' data are read in turns.
        r.cursor->ownIn.emplace();
        r.cursor->in = &*r.cursor->ownIn;
        if (!r.cursor->ownIn->Open(qxfw::WString(file.path.u16string()))) {
          r.ended = true;
          NoteGroupProblem(p, "channel " + ch.Name() + ", the master of group " + std::to_string(masterGroup) +
                                  ": the file cannot be opened again; the records are untimed (0, marked invalid)");
        }
      }
      Column& out = p.building.columns[r.column];
      std::uint8_t* invalid = p.building.invalid[r.column].data();
      const std::size_t width = out.ElementBytes();
      for (std::size_t done = 0; done < n;) {
        if (!r.ended && r.used == r.chunk.count) {
          r.used = 0;
          if (!r.cursor->Next(r.chunk)) {
            r.ended = true;
            NoteGroupProblem(p, "channel " + ch.Name() + ", the master of group " + std::to_string(masterGroup) +
                                    ": that group has no record " + std::to_string(p.next + done) +
                                    "; the records from there on are untimed (0, marked invalid)");
          }
        }
        if (r.ended) {
          std::memset(out.MutableData() + (from + done) * width, 0, (n - done) * width);
          std::fill(invalid + from + done, invalid + from + n, std::uint8_t{1});
          break;
        }
        const std::size_t k = std::min(n - done, r.chunk.count - r.used);
        std::memcpy(out.MutableData() + (from + done) * width, r.chunk.columns[0].Data() + r.used * width, k * width);
        if (!r.chunk.invalid[0].empty()) std::memcpy(invalid + from + done, r.chunk.invalid[0].data() + r.used, k);
        r.used += k;
        done += k;
      }
    }
  }

  // The value at offset of the signal data, as its column holds it (texts in UTF-8, up to their
  // terminator), charged to the signal data's memory budget; else why it cannot be had.
  std::string ValueAt(const Channel4Plan& plan, SignalData4& data, std::uint64_t offset, SampleType type,
                      Span<const unsigned char>& value) {
    if (!signalProblem.empty()) return signalProblem;
    if (!data.Value(offset, value)) return data.Problem();
    if (plan.textFrom && !value.empty()) {
      utf8.resize(Utf8Room(plan.textFrom, static_cast<std::uint32_t>(std::min<std::size_t>(value.size(), UINT32_MAX / 4))));
      ToUtf8(plan.textFrom, value.data(), value.size(), utf8.data(), utf8.size());
      value = {utf8.data(), utf8.size()};
    }
    // A text ends at its terminator: what follows is padding.
    if (type == SampleType::String && !value.empty())
      if (const void* end = std::memchr(value.data(), 0, value.size()))
        value = {value.data(), static_cast<std::size_t>(static_cast<const unsigned char*>(end) - value.data())};
    if (!signalIn->Limits().TakeSampleBytes(value.size() + sizeof(std::uint64_t)))
      return "the values of variable length take more memory than a file of this size may";
    return {};
  }

  // A problem of the group's data, said once.
  void NoteGroupProblem(const Part& p, const std::string& message) {
    Group& g = file.catalog.groups[p.index];
    for (const Diagnostic& d : g.diagnostics)
      if (d.message == message) return;
    g.diagnostics.push_back({kStatusDataBroken, "DG " + std::to_string(g.dataGroup), message});
  }

  // Data that cannot be read (MDF 4 lists and compressed blocks are read only now): the group
  // says so, once per problem, and its records end there.
  void NoteDataProblem(const Part& p, const std::string& problem) {
    NoteGroupProblem(p, problem + "; the records end after " + std::to_string(p.next));
  }

  // Hands the part's chunk over (its storage comes back for the next one).
  bool Deliver(Part& p, Chunk& chunk) {
    for (Column& c : p.building.columns) c.Truncate(p.building.count);
    for (auto& v : p.building.invalid)
      if (!v.empty()) v.resize(p.building.count);
    // The caller's previous chunk comes back as storage: kept for the part whose chunk it was
    // where that part has none spare, so that parts of other shapes do not regrow its columns.
    Chunk back = std::move(chunk);
    chunk = std::move(p.building);
    p.building = Chunk();
    Part* owner = nullptr;
    for (Part& q : parts)
      if (q.index == back.group && !back.columns.empty()) owner = &q;
    if (owner && owner != &p && owner->spare.columns.empty()) {
      owner->spare = std::move(back);
      p.building = std::move(p.spare);
    } else {
      p.building = std::move(back);
    }
    if (p.next < p.end && !drained) {
      StartChunk(p);
    } else {
      p.building.count = 0;
      p.capacity = 0;
    }
    return true;
  }

  // A fresh chunk of a sorted MDF 3 group that is large enough: its records decoded in ranges
  // on several threads (RangeDecode), the chunk filled at once. The sequential source then
  // goes on after it. False where the chunk is left to the sequential source, or no record
  // was there.
  bool FillShared(Part& p) {
    if (p.plan4 || p.pendingCount != 0 || p.building.count != 0 || p.next >= p.end) return false;
    const std::uint32_t size = p.group->recordSize;
    const std::uint64_t n = p.capacity;
    const std::optional<RangeDecoded> ranges =
        shared.Decode(*in, p.decoders, p.group->dataOffset, size, p.next, n, 0, SortedChunks::CutRecord::Drop);
    if (!ranges) return false;
    const RangeDecoded stop = *ranges;
    p.building.count = static_cast<std::size_t>(stop.records);
    p.next += stop.records;
    // Where a range ended early the data ends there, as it would for the sequential source.
    sorted.reset();
    if (stop.records < n) drained = true;
    else if (p.next < p.end)
      sorted.emplace(*in, p.group->dataOffset, size, p.next, p.end - p.next, chunkRecords, SortedChunks::CutRecord::Drop,
                     &sortedBuffer);
    return stop.records > 0;  // an empty chunk is not delivered
  }

  // The next chunk of a stage that the pass decodes: a full one as soon as there is one (the
  // pass pauses right after the record that fills a chunk), what is left in the others once
  // the pass has ended. False when the stage has no more.
  bool FromPass(const Stage& s, Chunk& chunk) {
    for (;;) {
      for (std::size_t i : s.parts)
        if (parts[i].capacity != 0 && parts[i].building.count == parts[i].capacity) return Deliver(parts[i], chunk);
      if (drained) break;
      // Parts without a chunk have every record they take (the pass takes no more of them).
      for (std::size_t j = 0; j < partOfChannelGroup.size(); ++j) {
        if (partOfChannelGroup[j] == SIZE_MAX || parts[partOfChannelGroup[j]].capacity == 0) continue;
        const Part& p = parts[partOfChannelGroup[j]];
        passDecoders[j] = &p.decoders;
        passBase[j] = p.building.first;
        passPauseAt[j] = p.building.first + p.capacity;
      }
      // Should a decoder throw, the chunks keep what was decoded before.
      drained = true;
      drained = !pass->Run(passDecoders, passBase, passPauseAt);
      for (std::size_t j = 0; j < partOfChannelGroup.size(); ++j) {
        if (partOfChannelGroup[j] == SIZE_MAX || parts[partOfChannelGroup[j]].capacity == 0) continue;
        Part& p = parts[partOfChannelGroup[j]];
        p.next = pass->Taken(j);
        assert(p.next >= p.building.first && p.next - p.building.first <= p.capacity);
        p.building.count = static_cast<std::size_t>(p.next - p.building.first);
      }
    }
    for (std::size_t i : s.parts)
      if (parts[i].building.count > 0) return Deliver(parts[i], chunk);
    return false;
  }

  // The records of the one chosen group as they are fetched, undecoded.
  bool NextRecords(RecordBlock& block) {
    while (stage < stages.size()) {
      const Stage& s = stages[stage];
      if (!started) {
        Begin(s, false);
        started = true;
      }
      Part& p = parts[s.parts.front()];
      if (p.pendingCount > 0) {
        const std::size_t n = std::min(p.pendingCount, chunkRecords);
        const std::size_t bytes = n * p.group->recordSize;
        block = {p.index, p.next, n, {p.pending, bytes}};
        p.pending += bytes;
        p.pendingCount -= n;
        p.next += n;
        if (p.next >= p.end) p.pendingCount = 0;
        return true;
      }
      if (!drained && Fetch(s)) continue;
      drained = true;
      ++stage;
      started = false;
    }
    block = {};
    return false;
  }

  bool Next(Chunk& chunk) {
    while (stage < stages.size()) {
      const Stage& s = stages[stage];
      if (!started) {
        Begin(s, true);
        started = true;
      }
      if (!s.unsorted && FillShared(parts[s.parts.front()])) return Deliver(parts[s.parts.front()], chunk);
      if (pass) {
        if (FromPass(s, chunk)) return true;
        pass.reset();  // its helper thread ends here
        ++stage;
        started = false;
        continue;
      }
      // Pending records go into their part's chunk; a full chunk is delivered.
      for (std::size_t i : s.parts) {
        Part& p = parts[i];
        if (p.pendingCount == 0) continue;
        const std::size_t n = std::min(p.pendingCount, p.capacity - p.building.count);
        const std::uint32_t size = p.group->recordSize;
        DecodeRecords(p.decoders, p.pending, size, n, p.building.count);
        DecodeRecords(p.invalidDecoders, p.pending, size, n, p.building.count);
        for (Part::Transcoded& t : p.transcoded) {
          Column& out = p.building.columns[t.column];
          for (std::size_t r = p.building.count; r < p.building.count + n; ++r)
            ToUtf8(t.from, t.raw.Data() + r * t.raw.ElementBytes(), t.raw.ElementBytes(),
                   out.MutableData() + r * out.ElementBytes(), out.ElementBytes());
        }
        for (Part::Widened& w : p.widened) {
          const auto from = w.raw.Values<std::uint16_t>();
          const auto to = p.building.columns[w.column].MutableValues<float>();
          for (std::size_t r = p.building.count; r < p.building.count + n; ++r) to[r] = HalfToFloat(from[r]);
        }
        if (!p.variables.empty()) TakeValues(p, n);
        if (!p.remotes.empty()) TakeRemote(p, n);
        for (std::size_t c : p.allInvalid) std::fill_n(p.building.invalid[c].begin() + static_cast<std::ptrdiff_t>(p.building.count), n, 1);
        for (std::size_t c : p.indexColumns) {
          auto values = p.building.columns[c].MutableValues<std::uint64_t>();
          for (std::size_t r = 0; r < n; ++r) values[p.building.count + r] = p.next + r;
        }
        p.pending += n * size;
        p.pendingCount -= n;
        p.building.count += n;
        p.next += n;
        if (p.next >= p.end) p.pendingCount = 0;
        if (p.building.count == p.capacity) return Deliver(p, chunk);
      }
      if (!drained && Fetch(s)) continue;
      drained = true;
      // The source is done: what is left in the chunks goes out, then the next stage.
      for (std::size_t i : s.parts)
        if (parts[i].building.count > 0) return Deliver(parts[i], chunk);
      ++stage;
      started = false;
    }
    chunk.count = 0;
    for (Column& c : chunk.columns) c.Truncate(0);
    for (auto& v : chunk.invalid) v.clear();
    return false;
  }
};

ChunkCursor::ChunkCursor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ChunkCursor::~ChunkCursor() = default;
ChunkCursor::ChunkCursor(ChunkCursor&&) noexcept = default;
ChunkCursor& ChunkCursor::operator=(ChunkCursor&&) noexcept = default;

bool ChunkCursor::Next(Chunk& chunk) { return impl_->Next(chunk); }

RecordCursor::RecordCursor(ChunkCursor cursor) : cursor_(std::move(cursor)) {}
RecordCursor::~RecordCursor() = default;
RecordCursor::RecordCursor(RecordCursor&&) noexcept = default;
RecordCursor& RecordCursor::operator=(RecordCursor&&) noexcept = default;

bool RecordCursor::Next(RecordBlock& block) { return cursor_.impl_->NextRecords(block); }

RecordCursor MdfFile::Records(std::size_t group, std::size_t chunkRecords, RecordRange range) {
  std::vector<Selection> one;
  one.push_back({group, {}});
  impl_->GroupAt(group);
  return RecordCursor(ChunkCursor(std::make_unique<ChunkCursor::Impl>(*impl_, std::move(one), chunkRecords, range)));
}

ChunkCursor MdfFile::Chunks(std::size_t group, std::vector<std::size_t> channels, std::size_t chunkRecords,
                            RecordRange range) {
  std::vector<Selection> one;
  one.push_back({group, std::move(channels)});
  for (std::size_t c : one.front().channels) impl_->DecodableChannel(group, c);
  return ChunkCursor(std::make_unique<ChunkCursor::Impl>(*impl_, std::move(one), chunkRecords, range));
}

ChunkCursor MdfFile::Chunks(std::vector<Selection> selections, std::size_t chunkRecords) {
  impl_->CheckSelections(selections);
  return ChunkCursor(std::make_unique<ChunkCursor::Impl>(*impl_, std::move(selections), chunkRecords, RecordRange{}));
}

}  // namespace mesquon
