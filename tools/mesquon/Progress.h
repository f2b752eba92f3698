// A progress line for long work: one line on stderr, redrawn in place as the work advances,
// shown only when stderr is a terminal so that redirected output and logs stay clean.
#pragma once

#include <cstdint>
#include <string>

namespace mesquon::tool {

class ProgressLine {
 public:
  // label: what is being done ("mesquon generate"); unit: what is counted ("records").
  ProgressLine(std::string label, std::string unit, std::uint64_t total);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // done of total; the line is redrawn only when the whole percentage changes.
  void Update(std::uint64_t done);
  // The same, with a total that became known only as the work went on.
  void Update(std::uint64_t done, std::uint64_t total);
  // A phase without a count ("writing"), shown in place of the percentage.
  void Phase(const std::string& what);
  // Clears the line; called by the destructor too.
  void Finish();

  bool Shown() const { return shown_; }

 private:
  void Draw(const std::string& text);

  std::string label_, unit_;
  std::uint64_t total_;
  int lastPercent_ = -1;
  std::size_t drawnWidth_ = 0;
  bool shown_;
};

// Whether stderr is an interactive terminal.
bool StderrIsTerminal();

}  // namespace mesquon::tool
