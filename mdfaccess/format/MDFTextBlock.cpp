#include "MDFTextBlock.h"

#include <cstring>
#include <vector>

#include "BlockLayouts.h"
#include "FieldHelpers.h"
#include "LibraryState.h"
#include "ReadLimits.h"
#include "mesquon/QXMDFStatus.h"

namespace mesquon {

namespace T = layout::tx;

void MDFTextBlock::Init() {
  identifier = u"TX";
  blockSize = 0;
  text = qxfw::WString();
}

void MDFTextBlock::WriteFileComment() {
  if (text.IsEmpty()) return;
  unsigned char buf[T::kFileCommentSize];
  std::memset(buf, ' ', sizeof buf);
  identifier = u"TX";
  text.TrimRight();
  blockSize = T::kFileCommentSize;
  buf[0] = 'T';
  buf[1] = 'X';
  PutUInt(buf + layout::head::kSize, blockSize, 2);
  PutText(buf + T::kFileCommentText, text, T::kFileCommentWidth);
  buf[T::kFileCommentTerminator] = 0;
  writeFile.Write(buf, sizeof buf);
}

void MDFTextBlock::WriteProgramBlock() {
  if (text.IsEmpty()) return;
  identifier = u"PR";
  text.TrimRight();
  const std::string narrow = ToNarrow(text);
  blockSize = static_cast<std::uint16_t>(narrow.size() + T::kOverhead);
  WriteVariableTextBlock("PR", narrow);
}

void WriteVariableTextBlock(const char* identifier, const std::string& narrow) {
  std::vector<unsigned char> buf(narrow.size() + T::kOverhead);
  buf[0] = static_cast<unsigned char>(identifier[0]);
  buf[1] = static_cast<unsigned char>(identifier[1]);
  PutUInt(buf.data() + layout::head::kSize, narrow.size() + T::kOverhead, 2);
  std::memcpy(buf.data() + T::kText, narrow.data(), narrow.size());
  buf.back() = 0;
  writeFile.Write(buf.data(), buf.size());
}

bool ReadTextBlockBytes(std::uint64_t offset, const char* identifier, std::string& bytes, std::uint32_t sizeAdjust,
                        TextBlockHead* headOut) {
  unsigned char head[layout::head::kLength];
  ReadBlockBytes(offset, head, sizeof head);
  const std::uint32_t size = static_cast<std::uint32_t>(GetUInt(head + layout::head::kSize, 2));
  if (headOut) {
    headOut->identifier[0] = static_cast<char>(head[0]);
    headOut->identifier[1] = static_cast<char>(head[1]);
    headOut->size = static_cast<std::uint16_t>(size);
  }
  if (head[0] != static_cast<unsigned char>(identifier[0]) || head[1] != static_cast<unsigned char>(identifier[1]))
    return false;
  const std::size_t want = size > sizeAdjust ? size - sizeAdjust : 0;
  bytes.resize(want);
  // What lies past the end of the file does not belong to the text.
  const std::size_t got = want ? readFile.Read(bytes.data(), want) : 0;
  bytes.resize(got);
  // A text linked from many places is copied for each: the copies are bounded in all.
  return ReadLimits::Current().TakeTextBytes(got);
}

namespace {
bool ReadTextInto(std::uint64_t offset, const char* identifier, qxfw::WString& out, TextBlockHead* head) {
  std::string bytes;
  if (!ReadTextBlockBytes(offset, identifier, bytes, layout::head::kLength, head)) return false;
  GetText(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()), out);
  out.TrimRight();
  return true;
}
}  // namespace

bool ReadTrimmedText(std::uint64_t offset, qxfw::WString& out) { return ReadTextInto(offset, "TX", out, nullptr); }

namespace {
bool ReadNamedText(MDFTextBlock& block, std::uint64_t offset, const char* expected, std::int32_t status) {
  TextBlockHead head;
  const bool ok = ReadTextInto(offset, expected, block.text, &head);
  GetText(reinterpret_cast<const unsigned char*>(head.identifier), 2, block.identifier);
  if (!ok) {
    lastStatus = status;
    return true;
  }
  block.blockSize = head.size;
  return false;
}
}  // namespace

bool MDFTextBlock::ReadText(std::uint64_t offset) { return ReadNamedText(*this, offset, "TX", kStatusNotTx); }

bool MDFTextBlock::ReadProgramBlock(std::uint64_t offset) {
  return ReadNamedText(*this, offset, "PR", kStatusNotPr);
}

}  // namespace mesquon
