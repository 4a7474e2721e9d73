#pragma once
// A recording's events as values, in file order: each one's time, the sample it follows and its
// text as UTF-8. Held as columns rather than an object an event, so that a recording of a
// million events takes some sixteen bytes for each beyond its texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recording/recorder_body.hpp"

namespace values {

// The recorder's code page into UTF-8, as the text layer above does it.
using Decode = std::string (*)(std::string_view);

class Events {
 public:
  std::size_t Count() const { return sampleBefore_.size(); }
  // Whether the event follows a sample; one before the first sample has no time of its own.
  bool Timed(std::size_t i) const { return sampleBefore_[i] != recording::kNoSample; }
  // The time of the sample before it, in whole seconds from the start; 0 when it has none.
  std::uint16_t Seconds(std::size_t i) const { return seconds_[i]; }
  // The index of that sample in the body; recording::kNoSample when there is none.
  std::size_t SampleBefore(std::size_t i) const { return sampleBefore_[i]; }
  // Empty for an event past those whose texts were asked for.
  std::string_view Text(std::size_t i) const;

 private:
  friend Events EventsOf(const recording::RecorderBody&, Decode, std::size_t);

  std::vector<std::uint16_t> seconds_;
  std::vector<std::size_t> sampleBefore_;
  std::vector<std::size_t> textEnds_;  // where each text ends in texts_
  std::string texts_;
};

// The body's events; the texts of the first `texts` of them (all by default), decoded by
// `decode`. A page that shows a few thousand events needs no texts of the million after them.
Events EventsOf(const recording::RecorderBody& body, Decode decode,
                std::size_t texts = static_cast<std::size_t>(-1));

}  // namespace values
