#pragma once
// A small simulated patient and anaesthetist, used to make sample recordings: compartmental
// pharmacokinetics for the intravenous drugs, an uptake model for the inhaled agents, and lumped
// haemodynamics, ventilation and gas exchange driven by them. The aim is traces an anaesthetist
// would find plausible, not a validated physiological model.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "recording/recorder_header.hpp"
#include "tools/recording_files.hpp"

namespace casemodel {

// Drug numbers as the drug data file stores them.
enum DrugNumber : int {
  kEnflurane = 1,
  kHalothane,
  kIsoflurane,
  kNitrousOxide,
  kMethohexital,
  kDiazepam,
  kDroperidol,
  kEtomidate,
  kKetamine,
  kMidazolam,
  kPropofol,
  kThiopental,
  kFlumazenil,
  kAlfentanil,
  kMeperidine,
  kFentanyl,
  kMethadone,
  kMorphine,
  kSufentanil,
  kNaloxone,
  kAtracurium,
  kCurare,
  kMetocurine,
  kPancuronium,
  kVecuronium,
  kEdrophonium,
  kNeostigmine,
  kLastDrug = kNeostigmine
};

struct Patient {
  int age = 40;
  bool male = true;
  double weightKg = 70;
  double heartRate = 76;  // awake, in the anaesthetic room
  double systolic = 130;
  double diastolic = 80;
  double glucose = 95;
  double temperature = 36.7;
  bool asthmatic = false;
  bool diabetic = false;
  bool obese = false;
};

enum class Induction {
  kPropofol,
  kThiopental,
  kEtomidate,
  kKetamine,
  kMethohexital,
  kHalothaneMask
};
enum class Opioid { kNone, kFentanyl, kSufentanil, kAlfentanil, kMorphine };
enum class Relaxant { kNone, kVecuronium, kAtracurium, kPancuronium, kCurare, kMetocurine };
enum class Airway { kTube, kLaryngealMask, kFaceMask };
enum class Agent { kNone, kIsoflurane, kHalothane, kEnflurane };
enum class Reversal { kNeostigmine, kEdrophonium };
enum class Premed { kNone, kMidazolam, kDiazepam };
enum class Procedure {
  kGeneral,
  kLaparoscopy,     // pneumoperitoneum: stiffer chest, CO2 absorption
  kAorticAneurysm,  // cross-clamp and release
  kSitting,         // head-up position after induction
  kStrabismus,      // oculocardiac reflex on muscle traction
  kCardioversion,   // atrial fibrillation shocked back to sinus rhythm
  kSedation         // no airway device, the patient keeps breathing
};

struct Plan {
  Induction induction = Induction::kPropofol;
  Opioid opioid = Opioid::kFentanyl;
  Relaxant relaxant = Relaxant::kVecuronium;
  bool rapidSequence = false;  // succinylcholine and cricoid pressure, no mask ventilation
  Airway airway = Airway::kTube;
  bool controlled = true;  // mechanical ventilation during maintenance
  Agent agent = Agent::kIsoflurane;
  bool nitrous = true;
  bool propofolInfusion = false;
  bool alfentanilInfusion = false;
  Premed premed = Premed::kNone;
  bool droperidol = false;
  Reversal reversal = Reversal::kNeostigmine;
  Procedure procedure = Procedure::kGeneral;
  double surgicalStimulus = 0.6;  // sustained stimulation during surgery, 0..1
  double bloodLossMlPerHour = 150;
  bool emergence = true;  // false: the recording stops before the patient is woken
  bool morphineAtEnd = false;
  bool meperidineAtEnd = false;  // for shivering in recovery
  bool methadone = false;        // long-acting analgesia towards the end of a long case
  bool naloxoneAtEnd = false;
  bool flumazenilAtEnd = false;
};

struct SampleCase {
  std::string stem;        // R<stem>.DAT and D<stem>.DAT
  bool lowerCase = false;  // file names in small letters
  std::string title;       // at most 30 characters
  recording::Incident incident = recording::Incident::kNone;
  int month = 1, day = 1, year = 1994;
  int startMinuteOfDay = 8 * 60;
  Patient patient;
  Plan plan;
  int durationS = 3600;  // a multiple of drugIntervalS
  int vitalIntervalS = 10;
  int drugIntervalS = 10;
  int inductionS = 240;       // when the induction agent is given
  int incidentS = 0;          // onset of the incident, when there is one
  int drugFieldHighBits = 0;  // ORed into the drug field above the drug number
  std::uint32_t seed = 1;
};

struct Event {
  int time = 0;
  std::uint8_t type = 2, subtype = 0;
  std::string text;
};

struct DrugTrack {
  int drugNumber = 0;
  int startTime = 0;
  std::vector<std::pair<float, float>> samples;  // stored units: plasma, effect site
};

struct Recording {
  int length = 0;  // seconds
  std::vector<samples::VitalSignSample> vitals;
  std::vector<Event> events;  // in time order
  std::vector<DrugTrack> drugs;
};

// The catalogue of sample cases, in the order of their stems.
std::vector<SampleCase> SampleCases();

Recording Simulate(const SampleCase&);

// The recorder file body: each sample followed by the events up to the next sample.
std::string RecorderBodyBytes(const Recording&);

// The two files the simulator leaves for a case: the recorder file (header and body) and the
// drug data file.
struct CaseFiles {
  std::string recorder;
  std::string drugs;
};
CaseFiles CaseFileBytes(const SampleCase&, const Recording&);

}  // namespace casemodel
