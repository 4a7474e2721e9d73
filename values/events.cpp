#include "values/events.hpp"

#include <algorithm>

namespace values {

std::string_view Events::Text(std::size_t i) const {
  if (i >= textEnds_.size()) return {};
  const std::size_t begin = i == 0 ? 0 : textEnds_[i - 1];
  return std::string_view(texts_).substr(begin, textEnds_[i] - begin);
}

Events EventsOf(const recording::RecorderBody& body, Decode decode, std::size_t texts) {
  Events events;
  const std::size_t n = body.EventCount();
  events.seconds_.reserve(n);
  events.sampleBefore_.reserve(n);
  events.textEnds_.reserve(std::min(n, texts));
  body.ForEachEvent([&](const recording::Event& e) {
    const bool timed = e.sampleBefore != recording::kNoSample;
    events.seconds_.push_back(timed ? body.Sample(e.sampleBefore).Time() : 0);
    events.sampleBefore_.push_back(e.sampleBefore);
    if (events.textEnds_.size() < texts) {
      events.texts_ += decode(e.text);
      events.textEnds_.push_back(events.texts_.size());
    }
  });
  return events;
}

}  // namespace values
