/*
 * Keeps the one timeline shared by the export code, from ReadTimeline until ReleaseTimeline.
 */
#include "vsexport/recorder_stream.hpp"

#include <string>

#include "catalogue/recording_panel.hpp"
#include "shell/dialogs.hpp"

namespace vsexport {

recording::RecorderBody loadedTimeline;

void ReadTimeline() {
  // Emptied before the read, so the old samples need not be held beside the new ones.
  loadedTimeline = {};
  loadedTimeline = recording::ReadRecorderBody(catalogue::loadedHostPath);
  loadedTimeline.DropEvents();
  if (loadedTimeline.failure != recording::BodyFailure::None)
    shell::ShowErrorBox(recording::BodyFailureText(loadedTimeline.failure,
                                                   "recorder\\" + catalogue::loadedFileName));
}

void ReleaseTimeline() {
  loadedTimeline = {};
}

}  // namespace vsexport
