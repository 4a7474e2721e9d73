#pragma once
// The recorder file body of the loaded recording, read into the loaded timeline for one export
// and released right after it.
#include "recording/recorder_body.hpp"

namespace vsexport {

// What the last ReadTimeline read: the samples in file order. The events have served their
// purpose once the read is over and are not kept.
extern recording::RecorderBody loadedTimeline;

// Builds the loaded timeline from the loaded recording's recorder file, reporting every failure
// in the error box.
void ReadTimeline();
// Empties the loaded timeline.
void ReleaseTimeline();

}  // namespace vsexport
