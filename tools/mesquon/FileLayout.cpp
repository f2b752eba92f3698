#include "FileLayout.h"

#include <set>

#include "BlockLayouts.h"
#include "FieldHelpers.h"
#include "qxfw/File.h"

namespace mesquon::tool {

namespace {

namespace L = mesquon::layout;

class BlockSource {
 public:
  explicit BlockSource(const qxfw::WString& path) { open_ = file_.Open(path, qxfw::File::modeRead); }
  bool IsOpen() const { return open_; }
  std::uint64_t Length() { return file_.GetLength(); }

  // The first size bytes of the block at offset, which must carry identifier id.
  bool Block(std::uint32_t offset, const char* id, std::uint32_t size, std::vector<unsigned char>& out) {
    out.assign(size, 0);
    file_.Seek(offset);
    if (file_.Read(out.data(), size) < L::head::kLength) return false;
    return out[L::head::kId] == static_cast<unsigned char>(id[0]) &&
           out[L::head::kId + 1] == static_cast<unsigned char>(id[1]);
  }

 private:
  qxfw::File file_;
  bool open_ = false;
};

std::uint32_t U32(const std::vector<unsigned char>& b, std::uint32_t at) {
  return static_cast<std::uint32_t>(mesquon::GetUInt(b.data() + at, 4));
}
std::uint16_t U16(const std::vector<unsigned char>& b, std::uint32_t at) {
  return static_cast<std::uint16_t>(mesquon::GetUInt(b.data() + at, 2));
}

}  // namespace

FileLayout ReadFileLayout(const qxfw::WString& path) {
  FileLayout layout;
  BlockSource source(path);
  if (!source.IsOpen()) {
    layout.problem = "cannot open the file";
    return layout;
  }
  std::vector<unsigned char> block;
  if (!source.Block(static_cast<std::uint32_t>(L::hd::kOffset), "HD", L::hd::kSize, block)) {
    layout.problem = "no HD block";
    return layout;
  }
  // Every block takes at least 4 bytes, so a chain longer than that is a cycle.
  const std::uint64_t maxBlocks = source.Length() / L::head::kLength + 1;
  std::set<std::uint32_t> seen;
  for (std::uint32_t dg = U32(block, L::hd::kFirstDg); dg != 0;) {
    if (!seen.insert(dg).second || seen.size() > maxBlocks) {
      layout.problem = "the data-group chain loops";
      return layout;
    }
    if (!source.Block(dg, "DG", L::dg::kSizeShort, block)) {
      layout.problem = "a data-group link points to no DG block";
      return layout;
    }
    DataGroupLayout d;
    d.recordIds = U16(block, L::dg::kRecordIds);
    d.dataLink = U32(block, L::dg::kData);
    const std::uint32_t next = U32(block, L::dg::kNext);
    for (std::uint32_t cg = U32(block, L::dg::kFirstCg); cg != 0;) {
      if (!seen.insert(cg).second || seen.size() > maxBlocks) {
        layout.problem = "a channel-group chain loops";
        layout.dataGroups.push_back(std::move(d));
        return layout;
      }
      if (!source.Block(cg, "CG", L::cg::kSize, block)) {
        layout.problem = "a channel-group link points to no CG block";
        layout.dataGroups.push_back(std::move(d));
        return layout;
      }
      d.groups.push_back({U16(block, L::cg::kRecordId), U16(block, L::cg::kChannelCount),
                          U16(block, L::cg::kRecordSize), U32(block, L::cg::kRecordCount)});
      cg = U32(block, L::cg::kNext);
    }
    layout.dataGroups.push_back(std::move(d));
    dg = next;
  }
  return layout;
}

}  // namespace mesquon::tool
