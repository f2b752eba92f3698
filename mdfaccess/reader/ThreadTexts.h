// Decoders for a helper thread: copies of the caller's decoders whose host texts come from an
// arena of the helper's own, converted in the code page of the thread that asked for them. A
// BstrArena serves one thread; the strings it makes may be freed on any.
#pragma once

#include <algorithm>
#include <vector>

#include "ChannelDecoder.h"
#include "qxfw/BstrArena.h"
#include "qxfw/CodePage.h"

namespace mesquon {

class ThreadTexts {
 public:
  // On the helper thread, before it decodes: takes on the caller's code page (an arena keeps
  // the one it is made in).
  explicit ThreadTexts(const qxfw::ThreadCodePageState& caller) : adopted_(caller) {}
  ThreadTexts(const ThreadTexts&) = delete;
  ThreadTexts& operator=(const ThreadTexts&) = delete;

  static bool AnyText(const std::vector<ChannelDecoder>& decoders) {
    return std::any_of(decoders.begin(), decoders.end(),
                       [](const ChannelDecoder& d) { return d.kind == ChannelDecoder::Kind::HostText; });
  }

  std::vector<ChannelDecoder> Own(std::vector<ChannelDecoder> decoders) {
    for (ChannelDecoder& d : decoders)
      if (d.kind == ChannelDecoder::Kind::HostText) d.texts = &arena_;
    return decoders;
  }

 private:
  struct Adopted {
    explicit Adopted(const qxfw::ThreadCodePageState& s) { qxfw::AdoptThreadCodePage(s); }
  };
  Adopted adopted_;
  qxfw::BstrArena arena_;
};

}  // namespace mesquon
