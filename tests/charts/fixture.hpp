#pragma once
// A small hand-made recording whose every summary figure is known: seven samples a minute
// apart, three events, a NaN in EtCO2, a propofol series, and a name that is markup.
#include <string>

namespace chartfixture {

inline constexpr const char* kName = "<script>alert(1)</script>";

// Writes Recorder/RDEBRIEF.DAT and Recorder/DDEBRIEF.DAT below `dir`.
void WriteDebriefRecording(const std::string& dir);

}  // namespace chartfixture
