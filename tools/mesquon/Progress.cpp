#include "Progress.h"

#include <cstdio>

#if defined(_WIN32)
#  include <io.h>
#else
#  include <unistd.h>
#endif

namespace mesquon::tool {

bool StderrIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

ProgressLine::ProgressLine(std::string label, std::string unit, std::uint64_t total)
    : label_(std::move(label)), unit_(std::move(unit)), total_(total), shown_(StderrIsTerminal()) {}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::Update(std::uint64_t done) {
  if (!shown_ || total_ == 0) return;
  if (done > total_) done = total_;
  const int percent = static_cast<int>(done * 100 / total_);
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  Draw(label_ + ": " + std::to_string(percent) + "% (" + std::to_string(done) + " of " + std::to_string(total_) + " " +
       unit_ + ")");
}

void ProgressLine::Update(std::uint64_t done, std::uint64_t total) {
  total_ = total;
  Update(done);
}

void ProgressLine::Phase(const std::string& what) {
  if (!shown_) return;
  lastPercent_ = -1;
  Draw(label_ + ": " + what);
}

void ProgressLine::Finish() {
  if (!shown_ || drawnWidth_ == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawnWidth_), "");
  std::fflush(stderr);
  drawnWidth_ = 0;
}

void ProgressLine::Draw(const std::string& text) {
  // Blanks over the rest of a longer previous line.
  const int pad = drawnWidth_ > text.size() ? static_cast<int>(drawnWidth_ - text.size()) : 0;
  std::fprintf(stderr, "\r%s%*s", text.c_str(), pad, "");
  std::fflush(stderr);
  drawnWidth_ = text.size() + static_cast<std::size_t>(pad);
}

}  // namespace mesquon::tool
