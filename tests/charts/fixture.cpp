/*
 * Builds the recording as one byte string, header first and then seven samples in time order, and
 * writes it beside a second file with the propofol series. An event record follows the sample it
 * belongs to, since that order gives the event its time and its vital signs in the report. The
 * Recorder folder is made first so that both writes have a place to go.
 */
#include "tests/charts/fixture.hpp"

#include <filesystem>
#include <limits>

#include "tools/recording_files.hpp"

namespace chartfixture {

void WriteDebriefRecording(const std::string& dir) {
  std::filesystem::create_directories(dir + "/Recorder");
  samples::HeaderFields h;
  h.name = kName;
  h.incident = 8;
  h.datePart1 = 3;
  h.datePart2 = 14;
  h.datePart3 = 1996;
  const int hr[] = {80, 45, 130, 70, 72, 74, 76};
  const int mean[] = {90, 60, 55, 80, 85, 88, 90};
  const int spo2[] = {98, 97, 85, 88, 95, 99, 100};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The NaN at four minutes leaves six EtCO2 values, so their median lies between 36 and 38, at
  // 37.0.
  const float etco2[] = {35.5F, 36, 55, 25, nan, 38, 40};
  std::string bytes = samples::RecorderHeaderBytes(h);
  for (int i = 0; i < 7; ++i) {
    samples::VitalSignSample s;
    s.time = static_cast<std::uint16_t>(60 * i);
    s.heartRate = static_cast<std::int16_t>(hr[i]);
    s.abpMean = static_cast<std::int16_t>(mean[i]);
    s.abpSys = static_cast<std::int16_t>(mean[i] + 30);
    s.abpDia = static_cast<std::int16_t>(mean[i] - 15);
    s.o2Sat = static_cast<std::int16_t>(spo2[i]);
    s.co2Et = etco2[i];
    bytes += samples::SampleRecordBytes(s);
    if (i == 0) bytes += samples::EventRecordBytes(2, 1, "Induction");
    // The label holds a tag and a ready-written entity, whose ampersand has to be escaped once
    // more in a page.
    if (i == 2) bytes += samples::EventRecordBytes(2, 1, "Desaturation <b>&amp;");
    if (i == 5) bytes += samples::EventRecordBytes(2, 1, "Recovery");
  }
  samples::WriteBinaryFile(dir + "/Recorder/RDEBRIEF.DAT", bytes);
  samples::DrugSeries propofol;
  propofol.drugField = 11;
  for (int k = 0; k < 36; ++k)
    propofol.samples.emplace_back(0.004F * static_cast<float>(k < 12 ? k : 24 - k / 2) / 12,
                                  0.003F * static_cast<float>(k < 18 ? k : 18) / 18);
  samples::WriteBinaryFile(dir + "/Recorder/DDEBRIEF.DAT", samples::DrugFileBytes(360, {propofol}));
}

}  // namespace chartfixture
