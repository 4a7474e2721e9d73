#include "tools/case_model.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>

#include "recording/drug_file.hpp"

namespace casemodel {

using recording::Incident;

namespace {

// std::mt19937 produces the same sequence on every standard library, so the traces are the same
// everywhere; the distributions are not, which is why the conversions below are done by hand.
class Rng {
 public:
  explicit Rng(std::uint32_t seed) : gen_(seed) {}
  double Uniform() { return (static_cast<double>(gen_()) + 0.5) / 4294967296.0; }
  double Normal() {
    const double u = Uniform(), v = Uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
  }

 private:
  std::mt19937 gen_;
};

// Slowly wandering noise with a standard deviation `sd` and a correlation time `tau` seconds.
class Wander {
 public:
  Wander(double sd, double tau) : sd_(sd), a_(std::exp(-1.0 / tau)) {}
  double Step(Rng& rng) {
    value_ = a_ * value_ + std::sqrt(1 - a_ * a_) * sd_ * rng.Normal();
    return value_;
  }
  double value() const { return value_; }

 private:
  double sd_, a_, value_ = 0;
};

double Clamp(double v, double lo, double hi) {
  return std::min(hi, std::max(lo, v));
}

std::int16_t I16(double v) {
  return static_cast<std::int16_t>(std::lround(Clamp(v, -32768.0, 32767.0)));
}

std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", std::round(v * 100) / 100);
  return text;
}

double RoundTo(double v, double step) {
  return std::max(step, std::round(v / step) * step);
}

// --- Intravenous drugs --------------------------------------------------------------------------

// Three-compartment model with an effect site; rate constants per minute. Amounts are in the
// drug's dosing unit (mg, or mcg for the potent opioids), so amount / V1 is a concentration in
// units per litre, and a thousandth of that is the stored per-cc value.
struct PkParams {
  double v1PerKg = 0, v1Fixed = 0;
  double k10 = 0, k12 = 0, k13 = 0, k21 = 0, k31 = 0, ke0 = 0;
};

PkParams ParamsFor(int drug) {
  switch (drug) {
    case kPropofol:  // Marsh 1991
      return {0.228, 0, 0.119, 0.112, 0.0419, 0.055, 0.0033, 0.26};
    case kFentanyl:  // Shafer 1990
      return {0, 6.09, 0.0827, 0.471, 0.225, 0.102, 0.006, 0.147};
    case kAlfentanil:  // Maitre 1987, clearance of an adult under 40
      return {0.111, 0, 0.0458, 0.104, 0.017, 0.0673, 0.0126, 0.77};
    case kSufentanil:  // Gepts 1995
      return {0, 14.3, 0.0645, 0.1086, 0.0229, 0.0245, 0.0013, 0.112};
    // The remaining sets are illustrative: volumes and clearances of the size reported for each
    // drug, chosen for a typical onset and offset rather than taken from a single study.
    case kThiopental:
      return {0.1, 0, 0.035, 0.5, 0.1, 0.1, 0.005, 0.58};
    case kMethohexital:
      return {0.14, 0, 0.16, 0.5, 0.2, 0.15, 0.01, 0.6};
    case kEtomidate:
      return {0.09, 0, 0.2, 0.8, 0.3, 0.2, 0.008, 0.5};
    case kKetamine:
      return {0.2, 0, 0.1, 0.3, 0.05, 0.15, 0.01, 0.4};
    case kMidazolam:
      return {0.4, 0, 0.025, 0.25, 0.05, 0.1, 0.01, 0.15};
    case kDiazepam:
      return {0.3, 0, 0.002, 0.3, 0.1, 0.1, 0.01, 0.3};
    case kDroperidol:
      return {0.2, 0, 0.03, 0.2, 0.05, 0.1, 0.01, 0.1};
    case kFlumazenil:
      return {0.3, 0, 0.2, 0.2, 0, 0.1, 0, 0.3};
    case kMeperidine:
      return {0.3, 0, 0.04, 0.3, 0.05, 0.1, 0.01, 0.1};
    case kMethadone:
      return {0.3, 0, 0.005, 0.2, 0.05, 0.05, 0.005, 0.1};
    case kMorphine:
      return {0.25, 0, 0.07, 0.3, 0.1, 0.1, 0.01, 0.02};
    case kNaloxone:
      return {0.3, 0, 0.1, 0.2, 0, 0.1, 0, 0.5};
    case kAtracurium:
      return {0.04, 0, 0.14, 0.2, 0, 0.14, 0, 0.11};
    case kCurare:
      return {0.05, 0, 0.05, 0.3, 0.05, 0.1, 0.01, 0.12};
    case kMetocurine:
      return {0.05, 0, 0.04, 0.3, 0.05, 0.1, 0.01, 0.1};
    case kPancuronium:
      return {0.05, 0, 0.03, 0.2, 0, 0.1, 0, 0.1};
    case kVecuronium:
      return {0.05, 0, 0.1, 0.2, 0.02, 0.1, 0.01, 0.17};
    case kEdrophonium:
      return {0.05, 0, 0.2, 0.3, 0, 0.1, 0, 0.5};
    case kNeostigmine:
      return {0.05, 0, 0.15, 0.3, 0, 0.1, 0, 0.1};
    default:
      return {0.1, 0, 0.1, 0.1, 0, 0.1, 0, 0.2};
  }
}

struct IvDrug {
  PkParams p;
  double v1 = 1;
  double a1 = 0, a2 = 0, a3 = 0, ce = 0;
  double ratePerMin = 0;

  double Cp() const { return a1 / v1; }
  // 1-second Euler steps: the fastest rate constant here is under 1/min, so this is accurate to
  // a fraction of a percent.
  void Step() {
    constexpr double m = 1.0 / 60.0;
    const double d1 =
        ratePerMin * m + (-(p.k10 + p.k12 + p.k13) * a1 + p.k21 * a2 + p.k31 * a3) * m;
    const double d2 = (p.k12 * a1 - p.k21 * a2) * m;
    const double d3 = (p.k13 * a1 - p.k31 * a3) * m;
    ce += p.ke0 * (Cp() - ce) * m;
    a1 = std::max(0.0, a1 + d1);
    a2 = std::max(0.0, a2 + d2);
    a3 = std::max(0.0, a3 + d3);
  }
};

// --- Inhaled agents -----------------------------------------------------------------------------

struct GasParams {
  double mac;       // percent, at 40 years
  double factor;    // display factor: stored value = percent / factor
  double bloodGas;  // partition coefficient; sets how strongly uptake holds back the alveolar rise
  double tauBrainMin;  // lag from alveolar to brain
  const char* name;
};

GasParams GasFor(int drug) {
  switch (drug) {
    case kEnflurane:
      return {1.68, 55.55, 1.8, 3.0, "Enflurane"};
    case kHalothane:
      return {0.75, 43.5, 2.4, 4.0, "Halothane"};
    case kIsoflurane:
      return {1.15, 71.43, 1.4, 3.0, "Isoflurane"};
    default:
      return {104, 212.76, 0.47, 1.5, "N2O"};
  }
}

// Inspired follows the dial through the circuit; alveolar is pulled up by ventilation and held
// back by uptake into a vessel-rich and a muscle group; the brain lags the alveolar value.
struct Gas {
  GasParams g;
  double dial = 0, fi = 0, fa = 0, vrg = 0, mus = 0, brain = 0;

  void Step(double circuitTauMin, double ventilation, double cardiacFactor) {
    constexpr double m = 1.0 / 60.0;
    fi += (dial - fi) * m / circuitTauMin;
    const double uptake = g.bloodGas * cardiacFactor * (0.75 * (fa - vrg) + 0.25 * (fa - mus));
    fa += (ventilation * (fi - fa) / 0.6 - uptake) * m;
    fa = std::max(0.0, fa);
    vrg += (fa - vrg) * m / 3.0;
    mus += (fa - mus) * m / (20.0 * g.bloodGas);
    brain += (fa - brain) * m / g.tauBrainMin;
  }
};

int GasNumber(Agent a) {
  switch (a) {
    case Agent::kIsoflurane:
      return kIsoflurane;
    case Agent::kHalothane:
      return kHalothane;
    case Agent::kEnflurane:
      return kEnflurane;
    case Agent::kNone:
      break;
  }
  return 0;
}

// --- The simulation -----------------------------------------------------------------------------

enum class Breathing { kAwake, kApnoea, kMask, kIppv, kSpontaneous };

class Sim {
 public:
  explicit Sim(const SampleCase& c)
      : c_(c), p_(c.patient), plan_(c.plan), rng_(c.seed), L_(c.durationS) {
    baseMap_ = (p_.systolic + 2 * p_.diastolic) / 3;
    basePp_ = p_.systolic - p_.diastolic;
    hr_ = p_.heartRate;
    baseHr_ = p_.heartRate;
    map_ = baseMap_;
    temp_ = p_.temperature;
    glucose_ = p_.glucose;
    kg_ = p_.weightKg;
    const double ageFactor = std::pow(10.0, -0.00269 * (p_.age - 40));  // MAC falls with age
    macAge_ = ageFactor;
    baseCo_ = p_.age < 14 ? 0.15 * kg_ : (p_.age > 70 ? 4.2 : 5.2) * std::pow(kg_ / 70, 0.6);
    sv_ = baseCo_ * 1000 / baseHr_;
    compliance_ = (p_.obese ? 30.0 : 50.0) * std::min(1.0, kg_ / 70) * (p_.age > 75 ? 0.85 : 1);
    shunt_ = p_.age > 70 ? 0.08 : (p_.obese ? 0.1 : 0.05);
    lean_ = p_.obese ? 75.0 : kg_;  // ventilation is set for the lean body, not the fat
    const double vco2Base = (p_.age < 14 ? 4.5 : 3.0) * (p_.obese ? 1.3 * lean_ : kg_);
    vco2Base_ = vco2Base;
    paco2_ = 39;
    pao2_ = 95 - std::max(0, p_.age - 40) * 0.25 - (p_.obese ? 8 : 0);
    spo2_ = Severinghaus(pao2_);
  }

  Recording Run() {
    Schedule();
    Recording rec;
    rec.length = L_;
    for (t_ = 0; t_ < L_; ++t_) {
      for (auto it = actions_.begin(); it != actions_.end() && it->first <= t_;) {
        auto action = std::move(it->second);
        it = actions_.erase(it);
        action();
      }
      Anaesthetist();
      Physiology();
      RecordDrugs();
      if (t_ % c_.vitalIntervalS == 0) rec.vitals.push_back(Sample());
      for (auto& [n, d] : iv_) d.Step();
      const double vent = std::clamp(va_ / std::max(1.0, vaNormal_), 0.0, 2.0);
      const double cardiac = std::clamp(co_ / baseCo_, 0.2, 1.5);
      for (auto& [n, g] : gas_) g.Step(circuitTau_, vent, cardiac);
    }
    rec.events = std::move(events_);
    for (auto& [n, trace] : trace_) {
      const int s = c_.drugIntervalS;
      DrugTrack track;
      track.drugNumber = n;
      track.startTime = (firstUse_[n] / s) * s;
      const int count = (L_ - track.startTime) / s;
      trace.resize(static_cast<std::size_t>(L_), {0.0f, 0.0f});
      for (int k = 0; k < count; ++k)
        track.samples.push_back(trace[static_cast<std::size_t>(track.startTime + k * s)]);
      rec.drugs.push_back(std::move(track));
    }
    return rec;
  }

 private:
  // ----- actions --------------------------------------------------------------------------------

  void At(int t, std::function<void()> f) {
    if (t < L_) actions_.emplace(std::max(0, t), std::move(f));
  }
  void Say(const std::string& text, std::uint8_t subtype = 0) {
    events_.push_back({t_, 2, subtype, text});
  }
  void SayAt(int t, const std::string& text, std::uint8_t subtype = 0) {
    At(t, [this, text, subtype] { Say(text, subtype); });
  }

  IvDrug& Iv(int n) {
    auto it = iv_.find(n);
    if (it == iv_.end()) {
      IvDrug d;
      d.p = ParamsFor(n);
      d.v1 = d.p.v1Fixed > 0 ? d.p.v1Fixed : d.p.v1PerKg * kg_;
      it = iv_.emplace(n, d).first;
      firstUse_[n] = t_;
    }
    return it->second;
  }
  Gas& GasOf(int n) {
    auto it = gas_.find(n);
    if (it == gas_.end()) {
      it = gas_.emplace(n, Gas{GasFor(n)}).first;
      firstUse_[n] = t_;
    }
    return it->second;
  }
  double Ce(int n) const {
    auto it = iv_.find(n);
    return it == iv_.end() ? 0.0 : it->second.ce;
  }

  void Bolus(int n, double amount, const char* unit) {
    Iv(n).a1 += amount;
    Say(std::string(recording::DrugTable(n).name) + " " + Num(amount) + " " + unit + " IV", 1);
    if (n == kFentanyl || n == kSufentanil || n == kAlfentanil || n == kMorphine) lastOpioid_ = t_;
    if (IsRelaxant(n)) lastRelaxant_ = t_;
  }
  void BolusAt(int t, int n, double amount, const char* unit) {
    At(t, [=, this] { Bolus(n, amount, unit); });
  }
  void Infusion(int n, double perMin, const std::string& text) {
    Iv(n).ratePerMin = perMin;
    Say(text, 1);
  }
  void Dial(int gas, double percent) {
    Gas& g = GasOf(gas);
    g.dial = percent;
    if (gas == kNitrousOxide) {
      // Appended piece by piece: g++ 12 at -O3 sees a false overlap in "text" + std::string.
      std::string text = "N2O off";
      if (percent > 0) {
        text = "N2O ";
        text.append(Num(percent)).append("%, O2 ").append(Num(100 - percent)).append("%");
      }
      Say(text, 1);
      fio2_ = percent > 0 ? 100 - percent : fio2Air_;
    } else {
      std::string text = g.g.name;
      if (percent > 0)
        text.append(" ").append(Num(percent)).append("%");
      else
        text.append(" off");
      Say(text, 1);
    }
  }
  void DialAt(int t, int gas, double percent) {
    At(t, [=, this] { Dial(gas, percent); });
  }
  void SetFio2(double f, const std::string& text) {
    fio2_ = f;
    Say(text);
  }

  static bool IsRelaxant(int n) { return n >= kAtracurium && n <= kVecuronium; }

  int RelaxantNumber() const {
    switch (plan_.relaxant) {
      case Relaxant::kVecuronium:
        return kVecuronium;
      case Relaxant::kAtracurium:
        return kAtracurium;
      case Relaxant::kPancuronium:
        return kPancuronium;
      case Relaxant::kCurare:
        return kCurare;
      case Relaxant::kMetocurine:
        return kMetocurine;
      case Relaxant::kNone:
        break;
    }
    return 0;
  }
  double RelaxantDosePerKg() const {
    switch (plan_.relaxant) {
      case Relaxant::kVecuronium:
        return 0.1;
      case Relaxant::kAtracurium:
        return 0.5;
      case Relaxant::kPancuronium:
        return 0.1;
      case Relaxant::kCurare:
        return 0.5;
      case Relaxant::kMetocurine:
        return 0.3;
      case Relaxant::kNone:
        break;
    }
    return 0;
  }
  int OpioidNumber() const {
    switch (plan_.opioid) {
      case Opioid::kFentanyl:
        return kFentanyl;
      case Opioid::kSufentanil:
        return kSufentanil;
      case Opioid::kAlfentanil:
        return kAlfentanil;
      case Opioid::kMorphine:
        return kMorphine;
      case Opioid::kNone:
        break;
    }
    return 0;
  }
  // Intubating or induction dose of the opioid, in its dosing unit.
  double OpioidDose(double scale) const {
    switch (plan_.opioid) {
      case Opioid::kFentanyl:
        return RoundTo(2.0 * kg_ * scale, 25);
      case Opioid::kSufentanil:
        return RoundTo(0.4 * kg_ * scale, 5);
      case Opioid::kAlfentanil:
        return RoundTo(20 * kg_ * scale, 250);
      case Opioid::kMorphine:
        return RoundTo(0.15 * kg_ * scale, 1);
      case Opioid::kNone:
        break;
    }
    return 0;
  }
  const char* OpioidUnit() const { return plan_.opioid == Opioid::kMorphine ? "mg" : "mcg"; }

  // ----- the plan of the case -------------------------------------------------------------------

  // Lays out the whole case as timed actions: arrival, induction and airway, maintenance with
  // the surgery and its incident, and emergence. Actions at the same second run in the order
  // they are laid out here.
  void Schedule() {
    const int tIn = c_.inductionS;
    const int gas = GasNumber(plan_.agent);
    const double mac = gas ? GasFor(gas).mac * macAge_ : 1;
    primaryGas_ = gas;
    fio2Air_ = 50;

    SayAt(0, "Patient in theatre, monitors on");
    if (plan_.premed == Premed::kMidazolam) BolusAt(20, kMidazolam, p_.age > 70 ? 1 : 2, "mg");
    if (plan_.premed == Premed::kDiazepam) BolusAt(20, kDiazepam, 5, "mg");

    if (plan_.procedure == Procedure::kSedation) {
      ScheduleSedation(tIn);
      return;
    }

    const bool inhalational = plan_.induction == Induction::kHalothaneMask;
    const int tAirway = ScheduleAirway(tIn, inhalational);
    // A recording that stops soon after the airway is secured has no maintenance to speak of.
    if (!plan_.emergence && L_ <= tAirway + 240) {
      if (gas) DialAt(tAirway + 30, gas, RoundTo(1.3 * mac, 0.1));
      ScheduleIncident();
      return;
    }
    ScheduleMaintenance(tIn, tAirway, inhalational, gas, mac);

    const int emergence = plan_.emergence ? std::clamp(L_ / 8, 420, 900) : 0;
    ScheduleSurgery(tAirway, emergence);
    if (plan_.emergence) ScheduleEmergence(tAirway, emergence, gas);
  }

  // Preoxygenation, induction and the airway, with the incidents that belong to it. Returns
  // when the airway is secured.
  int ScheduleAirway(int tIn, bool inhalational) {
    if (!inhalational)
      At(std::max(10, tIn - 180), [this] { SetFio2(100, "Preoxygenation, O2 100%"); });
    int tAirway = inhalational ? ScheduleGasInduction(tIn) : ScheduleIvInduction(tIn);
    if (c_.incident == Incident::kDifficultAirway) tAirway = ScheduleDifficultAirway(tAirway);
    At(tAirway, [this] { SecureAirway(); });
    if (c_.incident == Incident::kOesophageal) ScheduleOesophageal(tAirway);
    return tAirway;
  }

  // Nitrous oxide and rising halothane by mask, the cannula once the patient is asleep, and a
  // relaxant when a tube is to go in. Returns when the airway is secured.
  int ScheduleGasInduction(int tIn) {
    At(tIn, [this] {
      Dial(kNitrousOxide, 66);
      breathing_ = Breathing::kSpontaneous;
    });
    for (int k = 0; k < 5; ++k) DialAt(tIn + 20 + 30 * k, kHalothane, 0.5 + 0.5 * k);
    DialAt(tIn + 300, kHalothane, 2.0);
    SayAt(tIn + 240, "IV cannula inserted");
    int tAirway = 0;
    if (plan_.airway == Airway::kTube) {
      BolusAt(tIn + 270, RelaxantNumber(), RoundTo(RelaxantDosePerKg() * kg_, 1), "mg");
      At(tIn + 300, [this] { breathing_ = Breathing::kMask; });
      tAirway = tIn + 420;
    } else {
      tAirway = tIn + 330;
    }
    DialAt(tAirway + 30, kHalothane, 1.5);
    return tAirway;
  }

  // The opioid ahead of the induction agent, then apnoea, mask ventilation and the relaxant's
  // onset, or a rapid sequence. Returns when the airway is secured.
  int ScheduleIvInduction(int tIn) {
    const int opioid = OpioidNumber();
    if (opioid && !plan_.rapidSequence) BolusAt(tIn - 60, opioid, OpioidDose(0.75), OpioidUnit());
    At(tIn, [this] { Induce(); });
    if (plan_.rapidSequence) return ScheduleRapidSequence(tIn);
    At(tIn + 45, [this] { breathing_ = Breathing::kApnoea; });
    if (plan_.airway == Airway::kFaceMask) {
      At(tIn + 60, [this] { breathing_ = Breathing::kMask; });
      At(tIn + 150, [this] { breathing_ = Breathing::kSpontaneous; });
      return tIn + 60;
    }
    if (plan_.relaxant != Relaxant::kNone) {
      At(tIn + 60, [this] {
        breathing_ = Breathing::kMask;
        Say("Mask ventilation easy");
      });
      BolusAt(tIn + 75, RelaxantNumber(), RoundTo(RelaxantDosePerKg() * kg_, 1), "mg");
      const int onset = plan_.relaxant == Relaxant::kAtracurium   ? 150
                        : plan_.relaxant == Relaxant::kVecuronium ? 170
                                                                  : 210;
      return tIn + 75 + onset;
    }
    At(tIn + 60, [this] { breathing_ = Breathing::kMask; });
    return tIn + 100;
  }

  // Cricoid pressure and succinylcholine, no mask ventilation; the relaxant for the surgery
  // follows once the succinylcholine wears off. Returns when the airway is secured.
  int ScheduleRapidSequence(int tIn) {
    SayAt(tIn, "Cricoid pressure");
    At(tIn + 10, [this] {
      Say("Succinylcholine " + Num(RoundTo(1.5 * kg_, 10)) + " mg IV", 1);
      suxUntil_ = t_ + 420;
    });
    At(tIn + 40, [this] { breathing_ = Breathing::kApnoea; });
    if (RelaxantNumber())
      BolusAt(tIn + 420, RelaxantNumber(), RoundTo(0.6 * RelaxantDosePerKg() * kg_, 1), "mg");
    return tIn + 75;
  }

  // The gases and infusions that keep the patient asleep once the airway is secured.
  void ScheduleMaintenance(int tIn, int tAirway, bool inhalational, int gas, double mac) {
    if (!inhalational) {
      if (plan_.nitrous)
        DialAt(tAirway + 20, kNitrousOxide, 66);
      else
        At(tAirway + 20, [this] { SetFio2(fio2Air_, "O2/air, FiO2 50%"); });
      if (gas) {
        const double share = plan_.nitrous ? 0.6 : 1.0;  // N2O carries part of the depth
        DialAt(tAirway + 30, gas, RoundTo(1.2 * share * mac, 0.1));
        DialAt(tAirway + 630, gas, RoundTo((plan_.nitrous ? 0.6 : 0.9) * mac, 0.1));
      }
    } else if (!plan_.nitrous) {
      DialAt(tAirway + 60, kNitrousOxide, 0);
    }
    if (plan_.propofolInfusion) {
      const double start = plan_.procedure == Procedure::kGeneral ? 10 : 8;
      At(tIn + 30, [this, start] { SetPropofolRate(start); });
      At(tIn + 630, [this] { SetPropofolRate(8); });
      At(tIn + 1230, [this] { SetPropofolRate(6); });
    }
    if (plan_.alfentanilInfusion)
      At(tAirway + 60, [this] {
        Infusion(kAlfentanil, RoundTo(1.0 * kg_, 5), "Alfentanil infusion 1 mcg/kg/min");
      });
    if (plan_.droperidol) BolusAt(tAirway + 300, kDroperidol, 1.25, "mg");
  }

  // The incision, the procedure's own events, the incident and the long-acting analgesia,
  // between the airway and the time left for emergence.
  void ScheduleSurgery(int tAirway, int emergence) {
    endSurgery_ = L_ - emergence;
    const int room = endSurgery_ - tAirway;
    incision_ = tAirway + std::clamp(room / 6, 90, 480);
    if (c_.incident == Incident::kOesophageal)
      incision_ = std::max(incision_, tAirway + 660);  // after the reintubation
    At(incision_, [this] {
      Say("Incision");
      spike_ += 0.8;
      surgery_ = true;
    });
    At(tAirway + 300, [this] { maintenance_ = true; });
    ScheduleProcedure();
    ScheduleIncident();
    if (plan_.methadone) BolusAt(endSurgery_ - 3600, kMethadone, 10, "mg");
  }

  // The agents off towards the end of surgery, reversal of the relaxant, then breathing,
  // extubation and recovery.
  void ScheduleEmergence(int tAirway, int emergence, int gas) {
    const int off = endSurgery_ - std::min(600, (endSurgery_ - tAirway) / 5);
    if (gas) DialAt(off, gas, 0);
    if (plan_.propofolInfusion) At(off, [this] { SetPropofolRate(0); });
    if (plan_.alfentanilInfusion)
      At(off - 300, [this] { Infusion(kAlfentanil, 0, "Alfentanil infusion off"); });
    At(endSurgery_, [this] { FinishSurgery(); });
    if (plan_.morphineAtEnd) BolusAt(endSurgery_ - 600, kMorphine, RoundTo(0.1 * kg_, 1), "mg");
    if (plan_.relaxant != Relaxant::kNone && plan_.airway == Airway::kTube && plan_.controlled)
      At(endSurgery_ + 60, [this] { ReverseRelaxant(); });
    const int spont = endSurgery_ + emergence * 2 / 5;
    At(spont, [this] {
      if (breathing_ == Breathing::kIppv) {
        breathing_ = Breathing::kSpontaneous;
        Say("Spontaneous ventilation");
      }
    });
    if (plan_.naloxoneAtEnd) BolusAt(spont + 60, kNaloxone, 0.1, "mg");
    const int extubate = endSurgery_ + emergence * 7 / 10;
    At(extubate, [this] { RemoveAirway(); });
    if (plan_.meperidineAtEnd) BolusAt(extubate + 90, kMeperidine, 25, "mg");
    SayAt(L_ - 20, "To recovery");
  }

  void FinishSurgery() {
    Say("Surgery finished");
    surgery_ = false;
    if (gas_.count(kNitrousOxide) && gas_.at(kNitrousOxide).dial > 0) Dial(kNitrousOxide, 0);
    if (primaryGas_ && gas_.count(primaryGas_) && gas_.at(primaryGas_).dial > 0)
      Dial(primaryGas_, 0);
    SetFio2(100, "O2 100%, 8 l/min");
    circuitTau_ = 0.5;
  }

  void ReverseRelaxant() {
    if (plan_.reversal == Reversal::kEdrophonium) {
      Bolus(kEdrophonium, RoundTo(0.5 * kg_, 5), "mg");
      Say("Atropine 0.6 mg IV", 1);
    } else {
      Bolus(kNeostigmine, RoundTo(0.05 * kg_, 0.5), "mg");
      Say("Glycopyrrolate 0.4 mg IV", 1);
    }
    hrBoost_ += 12;
  }

  void RemoveAirway() {
    Say(plan_.airway == Airway::kTube            ? "Extubated"
        : plan_.airway == Airway::kLaryngealMask ? "LMA removed"
                                                 : "Mask off");
    spike_ += 0.6;
    intubated_ = false;
    fio2_ = 50;
    Say("O2 by face mask 6 l/min");
  }

  void Induce() {
    const double old = p_.age > 70 ? 0.6 : 1.0;
    switch (plan_.induction) {
      case Induction::kPropofol:
        Bolus(kPropofol, RoundTo((p_.age < 14 ? 3.0 : 2.0) * old * kg_, 10), "mg");
        break;
      case Induction::kThiopental:
        Bolus(kThiopental, RoundTo(4.5 * old * kg_, 25), "mg");
        break;
      case Induction::kEtomidate:
        Bolus(kEtomidate, RoundTo(0.3 * kg_, 2), "mg");
        break;
      case Induction::kKetamine:
        Bolus(kKetamine, RoundTo(1.5 * kg_, 10), "mg");
        break;
      case Induction::kMethohexital:
        Bolus(kMethohexital, RoundTo(1.5 * old * kg_, 10), "mg");
        break;
      case Induction::kHalothaneMask:
        break;
    }
  }

  void SecureAirway() {
    switch (plan_.airway) {
      case Airway::kTube:
        Say("Intubated, " + Num(p_.age < 14 ? 4.0 + p_.age / 4.0 : (p_.male ? 8.0 : 7.0)) +
            " tube, breath sounds equal");
        intubated_ = true;
        spike_ += 1.0;
        break;
      case Airway::kLaryngealMask:
        Say("LMA inserted");
        intubated_ = true;
        spike_ += 0.4;
        break;
      case Airway::kFaceMask:
        Say("Face mask, airway held");
        break;
    }
    if (plan_.controlled && plan_.airway != Airway::kFaceMask) {
      ventRr_ = p_.age < 14 ? 18 : 10;
      ventTv_ = RoundTo(8 * lean_, 10);
      peep_ = p_.obese ? 8 : (p_.age > 60 ? 5 : 0);
      breathing_ = Breathing::kIppv;
      Say("IPPV " + Num(ventRr_) + " x " + Num(ventTv_) + " ml" +
          (peep_ > 0 ? ", PEEP " + Num(peep_) : ""));
    } else {
      breathing_ = Breathing::kSpontaneous;
      Say("Spontaneous ventilation");
    }
    circuitTau_ = 0.8;
    At(t_ + 900, [this] {
      circuitTau_ = 2.0;
      Say("Fresh gas flow reduced to 2 l/min");
    });
  }

  void SetPropofolRate(double mgPerKgPerHour) {
    Infusion(kPropofol, mgPerKgPerHour * kg_ / 60,
             mgPerKgPerHour > 0 ? "Propofol infusion " + Num(mgPerKgPerHour) + " mg/kg/h"
                                : "Propofol infusion off");
    propofolRate_ = mgPerKgPerHour;
  }

  void ScheduleSedation(int tIn) {
    At(tIn - 60, [this] { SetFio2(30, "Nasal O2 2 l/min"); });
    breathingSpont_ = true;
    At(tIn, [this] {
      breathing_ = Breathing::kSpontaneous;
      if (plan_.opioid == Opioid::kFentanyl) Bolus(kFentanyl, 50, "mcg");
    });
    BolusAt(tIn + 60, kMidazolam, 2, "mg");
    BolusAt(tIn + 240, kMidazolam, 1, "mg");
    SayAt(tIn + 300, "Endoscope passed");
    At(tIn + 300, [this] {
      surgery_ = true;
      spike_ += 0.5;
    });
    BolusAt(tIn + 540, kMidazolam, 1, "mg");
    At(L_ - 300, [this] {
      surgery_ = false;
      Say("Procedure finished");
    });
    if (plan_.flumazenilAtEnd) BolusAt(L_ - 240, kFlumazenil, 0.3, "mg");
    SayAt(L_ - 20, "To recovery");
  }

  int ScheduleDifficultAirway(int planned) {
    SayAt(planned, "Laryngoscopy grade 4, failed intubation", 2);
    At(planned, [this] {
      breathing_ = Breathing::kMask;
      maskQuality_ = 0.2;
      spike_ += 0.6;
      Say("Difficult mask ventilation, oral airway", 2);
    });
    SayAt(planned + 150, "Second attempt failed", 2);
    SayAt(planned + 160, "Call for help", 2);
    At(planned + 240, [this] {
      maskQuality_ = 0.6;
      Say("Two-person mask ventilation", 2);
    });
    const int secured = planned + 330;
    SayAt(secured - 10, "Intubated over bougie", 2);
    At(secured + 5, [this] { maskQuality_ = 1.0; });
    return secured;
  }

  void ScheduleOesophageal(int tAirway) {
    At(tAirway + 1, [this] { oesophageal_ = true; });
    SayAt(tAirway + 60, "No CO2 trace, capnograph checked", 2);
    SayAt(tAirway + 300, "Gastric distension", 2);
    SayAt(tAirway + 360, "Saturation falling", 2);
    At(tAirway + 400, [this] {
      oesophageal_ = false;
      breathing_ = Breathing::kMask;
      Say("Tube removed, oesophageal", 2);
      Say("Mask ventilation, O2 100%", 2);
      fio2_ = 100;
    });
    At(tAirway + 520, [this] {
      Say("Reintubated, CO2 trace present", 2);
      breathing_ = Breathing::kIppv;
      spike_ += 0.6;
    });
  }

  void ScheduleProcedure() {
    switch (plan_.procedure) {
      case Procedure::kLaparoscopy:
        At(incision_ + 120, [this] {
          Say("CO2 insufflation, 12 mmHg");
          pneumo_ = true;
        });
        At(endSurgery_ - 300, [this] {
          Say("Desufflation");
          pneumo_ = false;
        });
        break;
      case Procedure::kAorticAneurysm:
        ScheduleCrossClamp();
        break;
      case Procedure::kSitting:
        At(incision_ - 60, [this] {
          Say("Beach chair position");
          sitting_ = true;
        });
        At(incision_ + 60, [this] {
          Say("Ephedrine 6 mg IV", 1);
          pressor_ += 12;
          hrBoost_ += 5;
        });
        break;
      case Procedure::kStrabismus:
        ScheduleMuscleTraction();
        break;
      case Procedure::kCardioversion:
        At(c_.inductionS + 100, [this] {
          Say("Synchronised DC shock 100 J");
          Say("Sinus rhythm");
          baseHr_ = 82;
          hr_ = 70;
        });
        break;
      case Procedure::kGeneral:
      case Procedure::kSedation:
        break;
    }
  }

  // Heparin before the clamp, the pressure up while it is on, and the blood lost and the
  // pressure that falls when it comes off, a third of the way through the surgery.
  void ScheduleCrossClamp() {
    const int clamp = incision_ + (endSurgery_ - incision_) / 3;
    At(clamp - 120, [this] { Say("Heparin 5000 units IV", 1); });
    At(clamp, [this] {
      Say("Aortic cross-clamp on");
      clamp_ = 1;
    });
    At(clamp + 3000, [this] {
      Say("Cross-clamp off");
      clamp_ = -1;
      extraBleed_ += 600;
    });
    At(clamp + 3060, [this] {
      Say("Phenylephrine 100 mcg IV", 1);
      pressor_ += 15;
    });
    At(clamp + 3400, [this] { clamp_ = 0; });
  }

  // Two pulls on the muscle, each slowing the heart while it lasts; atropine after the first.
  void ScheduleMuscleTraction() {
    for (int k = 0; k < 2; ++k) {
      const int tr = incision_ + 240 + 420 * k;
      At(tr, [this] {
        Say("Traction on medial rectus");
        vagal_ = 1;
      });
      At(tr + 25, [this] {
        vagal_ = 0;
        if (vagalTreated_++ == 0) {
          Say("Atropine 0.2 mg IV", 1);
          hrBoost_ += 20;
        }
      });
    }
  }

  // Where the incident's level heads (0..1), and its time constants on the way up and down, in
  // seconds.
  void SteerIncident(double target, double tauOn, double tauOff) {
    incTarget_ = target;
    incTauOn_ = tauOn;
    incTauOff_ = tauOff;
  }

  // The incident of the case, from its given onset or a quarter of an hour after the incision.
  // The two airway incidents are not here: they belong to the induction.
  void ScheduleIncident() {
    const int t0 = c_.incidentS > 0 ? c_.incidentS : incision_ + 900;
    switch (c_.incident) {
      case Incident::kHaemorrhage:
        ScheduleHaemorrhage(t0);
        break;
      case Incident::kAnaphylaxis:
        ScheduleAnaphylaxis(t0);
        break;
      case Incident::kIschaemia:
        ScheduleIschaemia(t0);
        break;
      case Incident::kArrest:
        ScheduleArrest(t0);
        break;
      case Incident::kDisconnection:
        ScheduleDisconnection(t0);
        break;
      case Incident::kVaporizer:
        ScheduleVaporizerLeftHigh(t0);
        break;
      case Incident::kKinkedTube:
        ScheduleKinkedTube(t0);
        break;
      case Incident::kEndobronchial:
        ScheduleEndobronchial(t0);
        break;
      case Incident::kBronchospasm:
        ScheduleBronchospasm(t0);
        break;
      case Incident::kExtubation:
        ScheduleAccidentalExtubation(t0);
        break;
      case Incident::kMalignantHyperthermia:
        ScheduleMalignantHyperthermia(t0);
        break;
      case Incident::kHypoglycaemia:
        ScheduleHypoglycaemia(t0);
        break;
      case Incident::kNone:
      case Incident::kDifficultAirway:
      case Incident::kOesophageal:
        break;
    }
  }

  // A torn vein bleeds until the surgeon controls it; fluid and blood catch up.
  void ScheduleHaemorrhage(int t0) {
    SayAt(t0, "Hepatic vein torn, heavy bleeding", 2);
    At(t0, [this] { extraBleedRate_ = 150; });
    SayAt(t0 + 120, "Hartmann's 1000 ml fast", 1);
    At(t0 + 120, [this] { fluid_ += 1000; });
    At(t0 + 300, [this] {
      Say("Packed cells 2 units", 1);
      blood_ += 600;
    });
    At(t0 + 420, [this] {
      Say("Phenylephrine 100 mcg IV", 1);
      pressor_ += 15;
    });
    At(t0 + 720, [this] {
      Say("Bleeding controlled", 2);
      extraBleedRate_ = 0;
    });
    At(t0 + 780, [this] {
      Say("Packed cells 2 units, FFP 2 units", 1);
      blood_ += 1000;
    });
  }

  // A reaction to the antibiotic: bronchospasm and vasodilatation, treated with epinephrine.
  void ScheduleAnaphylaxis(int t0) {
    SayAt(t0 - 60, "Cefazolin 1 g IV", 1);
    At(t0, [this] {
      Say("Rash, hypotension", 2);
      SteerIncident(1, 60, 400);
    });
    SayAt(t0 + 90, "Anaphylaxis", 2);
    At(t0 + 100, [this] {
      Say("Epinephrine 100 mcg IV", 1);
      epi_ += 1;
      if (primaryGas_) Dial(primaryGas_, 0.4);
      SetFio2(100, "O2 100%");
      if (gas_.count(kNitrousOxide) && gas_.at(kNitrousOxide).dial > 0) Dial(kNitrousOxide, 0);
    });
    At(t0 + 150, [this] {
      Say("Hartmann's 1000 ml fast", 1);
      fluid_ += 1000;
    });
    At(t0 + 220, [this] {
      Say("Epinephrine 100 mcg IV", 1);
      epi_ += 1;
    });
    At(t0 + 300, [this] {
      Say("Hydrocortisone 200 mg IV", 1);
      SteerIncident(0, 60, 500);
    });
    At(t0 + 420, [this] { Say("Chlorpheniramine 10 mg IV", 1); });
    if (primaryGas_) DialAt(t0 + 900, primaryGas_, RoundTo(0.8 * GasFor(primaryGas_).mac, 0.1));
  }

  // ST depression with a fast pulse and a raised pressure, treated with esmolol and
  // nitroglycerin.
  void ScheduleIschaemia(int t0) {
    At(t0, [this] { SteerIncident(1, 120, 400); });
    SayAt(t0 + 120, "ST depression 2 mm, V5", 2);
    At(t0 + 150, [this] {
      Say("Esmolol 20 mg IV", 1);
      hrBoost_ -= 15;
    });
    At(t0 + 240, [this] {
      Say("Nitroglycerin infusion 0.5 mcg/kg/min", 1);
      pressor_ -= 12;
    });
    SayAt(t0 + 420, "ST segments improving", 2);
    At(t0 + 420, [this] { SteerIncident(0, 60, 400); });
  }

  // Bradycardia into asystole, resuscitation, then VF shocked back to a pulse.
  void ScheduleArrest(int t0) {
    SayAt(t0 - 30, "Bradycardia", 2);
    At(t0 - 30, [this] { vagal_ = 0.6; });
    At(t0, [this] {
      Say("Asystole", 2);
      SteerIncident(1, 3, 90);
      vagal_ = 0;
      arrest_ = true;
    });
    At(t0 + 20, [this] {
      Say("CPR started", 2);
      cpr_ = true;
      if (primaryGas_) Dial(primaryGas_, 0);
      if (gas_.count(kNitrousOxide) && gas_.at(kNitrousOxide).dial > 0) Dial(kNitrousOxide, 0);
      SetFio2(100, "O2 100%");
    });
    At(t0 + 40, [this] {
      Say("Atropine 1 mg IV", 1);
      hrBoost_ += 10;
    });
    At(t0 + 60, [this] { Say("Epinephrine 1 mg IV", 1); });
    SayAt(t0 + 180, "Ventricular fibrillation", 2);
    SayAt(t0 + 200, "Defibrillation 200 J", 2);
    At(t0 + 210, [this] {
      Say("Sinus rhythm, pulse present", 2);
      cpr_ = false;
      arrest_ = false;
      SteerIncident(0, 8, 60);
      epi_ += 2;
    });
    if (primaryGas_) DialAt(t0 + 900, primaryGas_, RoundTo(0.6 * GasFor(primaryGas_).mac, 0.1));
  }

  // The circuit comes apart at the Y-piece and is found by its alarm.
  void ScheduleDisconnection(int t0) {
    At(t0, [this] { disconnected_ = true; });
    SayAt(t0 + 20, "Low pressure alarm", 2);
    SayAt(t0 + 90, "Checking ventilator", 2);
    SayAt(t0 + 140, "Circuit disconnected at the Y-piece", 2);
    At(t0 + 150, [this] {
      disconnected_ = false;
      Say("Circuit reconnected", 2);
      SetFio2(100, "O2 100%");
    });
    At(t0 + 400, [this] {
      SetFio2(gas_.count(kNitrousOxide) && gas_.at(kNitrousOxide).dial > 0
                  ? 100 - gas_.at(kNitrousOxide).dial
                  : fio2Air_,
              "FiO2 back to maintenance");
    });
  }

  // The vaporizer is turned up unseen and found only when the pressure has fallen.
  void ScheduleVaporizerLeftHigh(int t0) {
    At(t0, [this] {
      if (primaryGas_) GasOf(primaryGas_).dial = 4.5;  // no event: nobody turned it
    });
    SayAt(t0 + 300, "Hypotension", 2);
    At(t0 + 330, [this] {
      Say("Ephedrine 10 mg IV", 1);
      pressor_ += 15;
      hrBoost_ += 6;
    });
    SayAt(t0 + 420, "Vaporizer found at 4.5%", 2);
    if (primaryGas_) DialAt(t0 + 425, primaryGas_, 0);
    At(t0 + 430, [this] {
      SetFio2(100, "O2 100%, high flow");
      circuitTau_ = 0.5;
    });
    if (primaryGas_) DialAt(t0 + 900, primaryGas_, RoundTo(0.8 * GasFor(primaryGas_).mac, 0.1));
    At(t0 + 960, [this] { circuitTau_ = 2.0; });
  }

  // A tube kinked under the drapes: the airway pressure rises and ventilation falls.
  void ScheduleKinkedTube(int t0) {
    At(t0, [this] { SteerIncident(1, 40, 20); });
    SayAt(t0 + 60, "High airway pressure", 2);
    SayAt(t0 + 150, "Suction catheter will not pass", 2);
    SayAt(t0 + 200, "Tube kinked under drapes, straightened", 2);
    At(t0 + 200, [this] { SteerIncident(0, 40, 15); });
  }

  // Flexing the head pushes the tube into one bronchus until it is withdrawn.
  void ScheduleEndobronchial(int t0) {
    At(t0, [this] {
      Say("Head flexed for positioning", 2);
      SteerIncident(1, 30, 30);
    });
    SayAt(t0 + 180, "Breath sounds absent on left", 2);
    At(t0 + 240, [this] {
      Say("Tube withdrawn 3 cm", 2);
      SteerIncident(0, 30, 40);
    });
  }

  // Bronchospasm, deepened with the agent and treated with bronchodilators.
  void ScheduleBronchospasm(int t0) {
    At(t0, [this] {
      SteerIncident(1, 50, 300);
      spike_ += 0.5;
    });
    SayAt(t0 + 40, "Wheeze, high airway pressure", 2);
    SayAt(t0 + 60, "Bronchospasm", 2);
    At(t0 + 120, [this] {
      SetFio2(100, "O2 100%");
      if (primaryGas_) Dial(primaryGas_, RoundTo(1.8 * GasFor(primaryGas_).mac, 0.1));
    });
    SayAt(t0 + 150, "Salbutamol 6 puffs via circuit", 1);
    At(t0 + 300, [this] {
      Say("Aminophylline 250 mg IV slowly", 1);
      SteerIncident(0, 50, 300);
    });
    if (primaryGas_) DialAt(t0 + 1200, primaryGas_, RoundTo(1.0 * GasFor(primaryGas_).mac, 0.1));
  }

  // The surgeon turns the head and pulls the tube out; mask ventilation, then a new tube.
  void ScheduleAccidentalExtubation(int t0) {
    At(t0, [this] {
      Say("Head turned by surgeon", 2);
      disconnected_ = true;
      intubated_ = false;
    });
    SayAt(t0 + 60, "No CO2 trace, tube out", 2);
    At(t0 + 90, [this] {
      disconnected_ = false;
      breathing_ = Breathing::kMask;
      SetFio2(100, "Mask ventilation, O2 100%");
    });
    At(t0 + 200, [this] {
      Say("Reintubated", 2);
      intubated_ = true;
      breathing_ = Breathing::kIppv;
      spike_ += 0.6;
    });
  }

  // CO2 and temperature climb; the trigger is stopped, dantrolene given and the patient cooled.
  void ScheduleMalignantHyperthermia(int t0) {
    const double kg = kg_;
    At(t0, [this] { SteerIncident(1, 420, 700); });
    SayAt(t0 + 400, "ETCO2 rising despite more ventilation", 2);
    At(t0 + 400, [this] { ventRr_ = 16; });
    SayAt(t0 + 600, "Masseter rigidity, tachycardia", 2);
    SayAt(t0 + 660, "Malignant hyperthermia", 2);
    At(t0 + 670, [this] {
      if (primaryGas_) Dial(primaryGas_, 0);
      if (gas_.count(kNitrousOxide) && gas_.at(kNitrousOxide).dial > 0) Dial(kNitrousOxide, 0);
      SetFio2(100, "Hyperventilate, O2 100% 10 l/min");
      ventRr_ = 24;
      circuitTau_ = 0.4;
    });
    At(t0 + 700, [this, kg] {
      Infusion(kPropofol, 6 * kg / 60, "Propofol infusion 6 mg/kg/h");
      propofolRate_ = 6;
    });
    At(t0 + 760, [this, kg] {
      Say("Dantrolene " + Num(RoundTo(2.5 * kg, 20)) + " mg IV", 1);
      SteerIncident(0, 600, 500);
    });
    SayAt(t0 + 900, "Bicarbonate 50 mmol IV", 1);
    At(t0 + 900, [this] { bicarb_ += 4; });
    SayAt(t0 + 960, "Active cooling", 2);
    At(t0 + 960, [this] { cooling_ = true; });
    At(t0 + 1500, [this] { ventRr_ = 14; });
    At(t0 + 2100, [this] { ventRr_ = 11; });
  }

  // The glucose falls unseen until a fast pulse and sweating have it measured.
  void ScheduleHypoglycaemia(int t0) {
    At(t0, [this] { hypoglycaemia_ = true; });
    SayAt(t0 + 600, "Tachycardia, sweating", 2);
    SayAt(t0 + 660, "Blood glucose 38 mg/dl", 2);
    At(t0 + 700, [this] {
      Say("Glucose 50% 50 ml IV", 1);
      hypoglycaemia_ = false;
      glucoseGiven_ = true;
    });
  }

  // ----- the anaesthetist during maintenance
  // ----------------------------------------------------

  void Anaesthetist() {
    if (!maintenance_ || t_ > endSurgery_ - 300) return;
    const bool busy = incLevel_ > 0.05 || incTarget_ > 0 || disconnected_ || oesophageal_ ||
                      arrest_ || extraBleedRate_ > 0;
    if (t_ % 30 != 0 || busy) return;
    const bool low = map_ < std::max(62.0, 0.72 * baseMap_);
    const bool light =
        !low && (map_ > 1.18 * baseMap_ || (hr_ > 1.22 * baseHr_ && map_ > 0.95 * baseMap_));
    // Hypotension with a fast pulse and a low CVP is treated as hypovolaemia first.
    if (low && deficit_ > 600 && t_ - lastFluid_ >= 300) {
      if (deficit_ > 1000) {
        Say("Packed cells 1 unit", 1);
        blood_ += 300;
      } else {
        Say("Hartmann's 500 ml", 1);
        fluid_ += 500;
      }
      lastFluid_ = t_;
      return;
    }
    // Depth follows the blood pressure and heart rate, one step at a time.
    if (t_ - lastAdjust_ >= 300 && (light || low) && c_.incident != Incident::kVaporizer) {
      const int sign = light ? 1 : -1;
      if (primaryGas_ && gas_.count(primaryGas_) && gas_.at(primaryGas_).dial > 0) {
        const double mac = GasFor(primaryGas_).mac * macAge_;
        const double dial = gas_.at(primaryGas_).dial;
        if ((light && dial < 2.0 * mac) || (low && dial > 0.5 * mac)) {
          Dial(primaryGas_, dial + sign * RoundTo(0.2 * mac, 0.1));
          lastAdjust_ = t_;
        }
      } else if (propofolRate_ > 0) {
        if ((light && propofolRate_ < 12) || (low && propofolRate_ > 4)) {
          SetPropofolRate(propofolRate_ + 2 * sign);
          lastAdjust_ = t_;
        }
      }
    }
    if (low && map_ < 60 && t_ - lastPressor_ > 300) {
      Say("Ephedrine 6 mg IV", 1);
      pressor_ += 12;
      hrBoost_ += 5;
      lastPressor_ = t_;
    }
    const int opioid = OpioidNumber();
    if (opioid && !plan_.alfentanilInfusion && t_ < endSurgery_ - 900 &&
        (t_ - lastOpioid_ > 2700 || (light && t_ - lastOpioid_ > 1200)))
      Bolus(opioid, OpioidDose(plan_.opioid == Opioid::kMorphine ? 0.3 : 0.4), OpioidUnit());
    const int relaxant = RelaxantNumber();
    if (relaxant && plan_.controlled && intubated_ && Block() < 0.75 && t_ < endSurgery_ - 1500 &&
        t_ - lastRelaxant_ > 900)
      Bolus(relaxant, RoundTo(RelaxantDosePerKg() * kg_ / 4, 0.5), "mg");
    if (t_ - lastFluid_ >= 1800) {
      Say("Hartmann's 500 ml", 1);
      fluid_ += 500;
      lastFluid_ = t_;
    }
  }

  // ----- physiology
  // -----------------------------------------------------------------------------

  // Arterial PO2 from mixing end-capillary blood with shunted venous blood, by oxygen content.
  static double ShuntedPo2(double alveolar, double shunt, double cardiacFactor) {
    constexpr double hb = 13;
    auto content = [](double po2) { return 1.34 * hb * Severinghaus(po2) / 100 + 0.003 * po2; };
    const double venousSat = Clamp(0.75 - 0.25 * (1 - cardiacFactor), 0.35, 0.8);
    const double mixed = (1 - shunt) * content(alveolar) + shunt * (1.34 * hb * venousSat + 0.12);
    double lo = 15, hi = alveolar;
    for (int i = 0; i < 40; ++i) {
      const double mid = (lo + hi) / 2;
      (content(mid) < mixed ? lo : hi) = mid;
    }
    return lo;
  }

  static double Severinghaus(double po2) {
    po2 = std::max(1.0, po2);
    return 100.0 / (1 + 23400 / (po2 * po2 * po2 + 150 * po2));
  }

  double GasBrain(int n) const {
    auto it = gas_.find(n);
    return it == gas_.end() ? 0.0 : it->second.brain;
  }

  // Hypnotic depth in MAC-like units: about 1 is a surgical plane.
  double Hypnosis() const {
    double h = Ce(kPropofol) / 3.2 + Ce(kThiopental) / 14 + Ce(kEtomidate) / 0.35 +
               Ce(kKetamine) / 1.2 + Ce(kMethohexital) / 3.5 + 0.5 * Ce(kMidazolam) / 0.15 +
               0.5 * Ce(kDiazepam) / 0.6 + 0.2 * Ce(kDroperidol) / 0.01;
    for (int g : {kEnflurane, kHalothane, kIsoflurane, kNitrousOxide})
      h += GasBrain(g) / (GasFor(g).mac * macAge_);
    // Flumazenil takes the benzodiazepine part away again.
    const double flu = Ce(kFlumazenil) / 0.01;
    h -= std::min(0.5 * Ce(kMidazolam) / 0.15, flu);
    return std::max(0.0, h);
  }
  // Opioid effect, about 1 for a typical intra-operative level.
  double OpioidEffect() const {
    const double o = Ce(kFentanyl) / 2.0 + Ce(kSufentanil) / 0.25 + Ce(kAlfentanil) / 100 +
                     Ce(kMorphine) / 0.03 + Ce(kMeperidine) / 0.4 + Ce(kMethadone) / 0.06;
    const double nal = Ce(kNaloxone) / 0.002;
    return o / (1 + nal);
  }
  // Neuromuscular block, 0..1.
  double Block() const {
    auto hill = [](double c, double c50) {
      const double r = std::pow(std::max(0.0, c) / c50, 4.5);
      return r / (1 + r);
    };
    double b = std::max({hill(Ce(kVecuronium), 0.1), hill(Ce(kAtracurium), 0.4),
                         hill(Ce(kPancuronium), 0.1), hill(Ce(kCurare), 0.35),
                         hill(Ce(kMetocurine), 0.25)});
    const double reversal = hill(Ce(kNeostigmine), 0.06) + hill(Ce(kEdrophonium), 1.0);
    b *= 1 - std::min(0.95, reversal);
    if (t_ < suxUntil_ && t_ > suxUntil_ - 410) b = std::max(b, 0.98);
    return b;
  }

  // One second of the patient: the drugs' effects, then blood volume, breathing, gas exchange,
  // circulation, temperature and acid-base in that order, each step using what the one before
  // it left, and last what the monitors show.
  void Physiology() {
    const double hyp = Hypnosis();
    const double opi = OpioidEffect();
    const double block = Block();
    FadeResponses();
    const double I = IncidentLevel();
    const double volume = BloodVolumeLost();
    const Lungs lungs = LungsNow(I);
    const Breath breath = Breathe(lungs, hyp, opi, block, I);
    const double va = AlveolarVentilation(breath, I);
    ExchangeCo2(va, hyp, I);
    ExchangeO2(va, lungs.shunt);
    Circulate(hyp, opi, volume, breath.peep, I);
    KeepTemperature(hyp, I);
    BalanceAcidBase(I);
    ShowOnMonitors(breath, va, lungs.shunt, I);
  }

  // The responses to stimulation and to the drugs given for blood pressure wear off.
  void FadeResponses() {
    spike_ *= std::exp(-1.0 / 90);
    pressor_ *= std::exp(-1.0 / 480);
    hrBoost_ *= std::exp(-1.0 / 600);
    epi_ *= std::exp(-1.0 / 180);
  }

  // How far the incident has taken hold, 0..1, moving towards its target at its own pace.
  double IncidentLevel() {
    const double tau = incTarget_ > incLevel_ ? incTauOn_ : incTauOff_;
    incLevel_ += (incTarget_ - incLevel_) / std::max(1.0, tau);
    return incLevel_;
  }

  // Volume: ordinary surgical loss, extra bleeding, and what is given back. Returns the fraction
  // of the blood volume lost.
  double BloodVolumeLost() {
    const double lossPerS =
        (surgery_ ? plan_.bloodLossMlPerHour / 3600 : 0) + extraBleedRate_ * kg_ / 70 / 60;
    deficit_ += lossPerS;
    const double give = std::min(fluid_, 20.0);
    fluid_ -= give;
    deficit_ -= give * 0.35;  // crystalloid mostly leaves the circulation
    const double transfuse = std::min(blood_, 5.0);
    blood_ -= transfuse;
    deficit_ -= transfuse;
    if (extraBleed_ > 0) {
      deficit_ += std::min(extraBleed_, 5.0);
      extraBleed_ -= std::min(extraBleed_, 5.0);
    }
    deficit_ = std::max(-300.0, deficit_);
    return deficit_ / (70 * kg_);
  }

  struct Lungs {
    double resist = 0, comp = 0, shunt = 0;
  };
  struct Breath {
    double rr = 0, tv = 0, pip = 0, peep = 0;
  };

  // Airway resistance, compliance and shunt as the patient, the surgery and the incident make
  // them.
  Lungs LungsNow(double I) const {
    const Incident code = c_.incident;
    Lungs lungs;
    lungs.resist = 6 + (p_.asthmatic ? 3 : 0);
    lungs.comp = compliance_ * (pneumo_ ? 0.7 : 1) * (sitting_ ? 1.05 : 1);
    lungs.shunt = shunt_;
    switch (code) {
      case Incident::kAnaphylaxis:
        lungs.resist += 14 * I;
        lungs.shunt += 0.3 * I;
        break;
      case Incident::kKinkedTube:
        lungs.resist += 40 * I;
        break;
      case Incident::kEndobronchial:
        lungs.comp *= 1 - 0.45 * I;
        lungs.shunt += 0.3 * I;
        break;
      case Incident::kBronchospasm:
        lungs.resist += 26 * I;
        lungs.shunt += 0.35 * I;
        break;
      case Incident::kMalignantHyperthermia:
        lungs.comp *= 1 - 0.15 * I;
        break;
      default:
        break;
    }
    if (!intubated_ && breathing_ != Breathing::kAwake) lungs.shunt += 0.03;  // atelectasis
    if (oesophageal_ || disconnected_) lungs.shunt += 0.05;
    return lungs;
  }

  // The breaths the patient takes or is given.
  Breath Breathe(const Lungs& lungs, double hyp, double opi, double block, double I) {
    vaNormal_ = 0.863 * vco2Base_ / 40;
    Breath b;
    switch (breathing_) {
      case Breathing::kAwake:
      case Breathing::kSpontaneous:
        b = BreatheUnaided(hyp, opi, block);
        break;
      case Breathing::kApnoea:
        break;
      case Breathing::kMask:
        b.rr = 12;
        b.tv = 8 * lean_ * maskQuality_;
        b.pip = 12 + 10 * (1 - maskQuality_) + b.tv / lungs.comp * 0.5;
        break;
      case Breathing::kIppv: {
        const Incident code = c_.incident;
        b.rr = ventRr_;
        const double drop = code == Incident::kKinkedTube     ? 0.75 * I
                            : code == Incident::kBronchospasm ? 0.45 * I
                            : code == Incident::kAnaphylaxis  ? 0.2 * I
                                                              : 0;
        b.tv = ventTv_ * (1 - drop);
        b.peep = peep_;
        b.pip = b.peep + b.tv / lungs.comp + lungs.resist * (1 + 0.5 * drop);
        break;
      }
    }
    if (disconnected_) b = {0, 0, 1, 0};
    return b;
  }

  // Depressants damp the drive; CO2 drives it back up, so spontaneous breathing settles at a
  // raised but stable PaCO2. Volatiles make breathing fast and shallow, opioids slow.
  Breath BreatheUnaided(double hyp, double opi, double block) const {
    Breath b;
    const double opiE = std::min(opi, 2.5);
    if (block > 0.6 || hyp > 3.0 || opiE > 2.4) return b;
    const double depress = 1 / (1 + 0.35 * std::min(hyp, 2.0) + 0.5 * opiE);
    const double chemo = 1 + std::max(0.0, paco2_ - 40) * 0.1;
    const double vaTarget = vaNormal_ * depress * chemo * (1 - block);
    b.rr = Clamp((p_.age < 14 ? 20 : 14) * (1 + 0.45 * std::min(hyp, 2.0)) *
                     (1 - 0.3 * std::min(opiE, 1.5)) * (1 + 0.1 * (chemo - 1)),
                 4, 36);
    b.tv = std::min(12 * lean_, vaTarget * 1000 / b.rr + DeadSpace());
    b.pip = (intubated_ ? 4 : 2) + rngBreath_.value();
    if (breathingSpont_ && !intubated_) b.pip = 0;
    return b;
  }

  double DeadSpace() const { return 2.2 * lean_; }

  // Litres a minute that reach the alveoli.
  double AlveolarVentilation(const Breath& b, double I) {
    const Incident code = c_.incident;
    double va = b.rr * std::max(0.0, b.tv - DeadSpace()) / 1000;
    if (oesophageal_) va = 0;
    // Gas trapping, uneven ventilation.
    if (code == Incident::kBronchospasm || code == Incident::kKinkedTube) va *= 1 - 0.2 * I;
    va_ = va;
    return va;
  }

  // CO2 produced against CO2 breathed out.
  void ExchangeCo2(double va, double hyp, double I) {
    double vco2 = vco2Base_ * (1 - 0.15 * std::min(hyp, 1.0)) * (1 + 0.07 * (temp_ - 37));
    if (pneumo_) vco2 *= 1.25;
    if (c_.incident == Incident::kMalignantHyperthermia) vco2 *= 1 + 3.5 * I;
    if (arrest_) vco2 *= 0.5;
    // CO2 mass balance. The store that fills during apnoea is larger than the one that sets how
    // quickly PaCO2 follows a change of ventilation; elimination also needs pulmonary blood flow.
    const double ventRatio = va / vaNormal_;
    const double store =
        kg_ * (0.3 + 0.25 * (1 - std::min(1.0, ventRatio))) * (p_.age < 14 ? 0.6 : 1);
    const double eliminated = va * std::min(1.0, 1.5 * co_ / baseCo_) * paco2_ / 0.863;
    paco2_ += (vco2 - eliminated) / store / 60;
    paco2_ = Clamp(paco2_, 20, 130);
    if (breathing_ == Breathing::kAwake) paco2_ += (39 - paco2_) / 60;
  }

  // Arterial oxygen, and the saturation that follows it.
  void ExchangeO2(double va, double shunt) {
    const double pao2Alv = fio2_ / 100 * 713 - paco2_ / 0.8;
    const double pao2Target = ShuntedPo2(std::max(30.0, pao2Alv - 5), shunt, co_ / baseCo_);
    // With too little ventilation the lungs' oxygen store runs down; preoxygenation makes that
    // store large, obesity and small children make it small.
    const double oxygenated = Clamp(va / vaNormal_ / 0.5, 0, 1);
    const double scale = (p_.obese ? 1.6 : 1) * (p_.age < 14 ? 2.5 : 1) * (1 - oxygenated);
    pao2_ = std::max(25.0, pao2_ - (pao2_ > 100 ? 1.3 : 0.35) * scale);
    pao2_ += (pao2Target - pao2_) / 40.0 * oxygenated;
    if (arrest_) pao2_ += (45 - pao2_) / 60;
    const double sat = Severinghaus(pao2_);
    spo2_ += (sat - spo2_) / 15;
  }

  struct Targets {
    double map = 0, hr = 0, cvpShift = 0;
  };

  // Heart rate, pressures and cardiac output move towards what the drugs, the stimulation, the
  // blood volume and the incident ask of them.
  void Circulate(double hyp, double opi, double volume, double peep, double I) {
    const double drive = SympatheticDrive(hyp, opi);
    Targets target = HaemodynamicTargets(hyp, opi, drive, volume);
    GlucoseResponse(drive, target);
    IncidentHaemodynamics(I, target);
    FollowTargets(target, volume, peep, I);
  }

  // Stimulation, less what the opioids and the hypnotics blunt.
  double SympatheticDrive(double hyp, double opi) {
    const double hypE = std::min(hyp, 3.0);
    const double blunt = opi / (opi + 0.5);
    double drive = (surgery_ ? plan_.surgicalStimulus * (1 + 0.35 * stimWander_.Step(rng_)) : 0) +
                   spike_ + (intubated_ && hyp < 0.6 ? 0.3 * (0.6 - hyp) / 0.6 : 0);
    drive = std::max(0.0, drive) * (1 - blunt) * (1 - 0.25 * std::min(hypE, 1.2));
    if (hyp < 0.2 && !surgery_ && t_ < c_.inductionS) drive += 0.1;  // anxious before induction
    return drive;
  }

  Targets HaemodynamicTargets(double hyp, double opi, double drive, double volume) const {
    const double hypE = std::min(hyp, 3.0);
    const double ket = Ce(kKetamine) / 1.2;
    double mapT = baseMap_ * (1 - 0.2 * std::min(hypE, 1.0) - 0.14 * std::max(0.0, hypE - 1.0) -
                              0.05 * std::min(opi, 2.0) + 0.12 * std::min(ket, 1.5)) +
                  38 * drive + pressor_ + 25 * epi_ - 120 * std::max(0.0, volume) +
                  (pneumo_ ? 8 : 0) + (sitting_ ? -10 : 0) + 28 * std::max(0, clamp_) -
                  18 * std::max(0, -clamp_);
    double hrT = baseHr_ * (1 - 0.08 * std::min(hypE, 1.5) - 0.07 * std::min(opi, 2.0)) +
                 30 * drive + 10 * std::min(ket, 1.5) + hrBoost_ + 20 * epi_ +
                 80 * std::max(0.0, volume);
    if (spo2_ < 90) hrT += (90 - spo2_) * 1.2, mapT += (90 - spo2_) * 0.6;
    if (paco2_ > 55) hrT += (paco2_ - 55) * 0.5, mapT += (paco2_ - 55) * 0.3;
    const double baro = (p_.age > 70 ? 0.12 : 0.3) * std::max(0.0, 0.85 * baseMap_ - map_);
    hrT += baro;
    if (vagal_ > 0) hrT *= 1 - 0.45 * vagal_;
    return {mapT, hrT, 0};
  }

  // The glucose follows the stress of surgery; when it falls too far, the pulse and pressure
  // rise with it.
  void GlucoseResponse(double drive, Targets& target) {
    if (c_.incident == Incident::kHypoglycaemia) {
      if (hypoglycaemia_) glucose_ = std::max(36.0, glucose_ - 0.1);
      if (glucoseGiven_) glucose_ += (170 - glucose_) / 120;
      const double low = Clamp((70 - glucose_) / 30, 0, 1);
      target.hr += 25 * low;
      target.map += 12 * low;
    } else {
      glucose_ += (p_.glucose + 20 * std::min(drive, 1.0) - glucose_) / 900;
    }
  }

  void IncidentHaemodynamics(double I, Targets& target) const {
    switch (c_.incident) {
      case Incident::kAnaphylaxis:
        target.map -= 0.62 * baseMap_ * I;
        target.hr += 45 * I;
        target.cvpShift -= 4 * I;
        break;
      case Incident::kIschaemia:
        target.map += 18 * I;
        target.hr += 28 * I;
        break;
      case Incident::kEndobronchial:
        target.hr += 6 * I;
        break;
      case Incident::kBronchospasm:
        target.hr += 18 * I;
        break;
      case Incident::kMalignantHyperthermia:
        target.hr += 60 * I;
        target.map += 15 * I;
        break;
      default:
        break;
    }
    if (cpr_) {
      target.hr = 100;
      target.map = 32;
    } else if (c_.incident == Incident::kArrest) {
      target.hr *= 1 - I;
      target.map = target.map * (1 - I) + 12 * I;
    }
  }

  void FollowTargets(const Targets& target, double volume, double peep, double I) {
    const Incident code = c_.incident;
    const double mapT = Clamp(target.map, 10, 190);
    const double hrT = Clamp(target.hr, 0, 190);
    hr_ += (hrT - hr_) / (arrest_ ? 2.0 : 12.0);
    map_ += (mapT - map_) / (arrest_ ? 4.0 : 18.0);
    const double sv =
        sv_ * std::sqrt(std::max(0.05, map_ / baseMap_)) * (1 - 1.2 * std::max(0.0, volume));
    co_ = cpr_ ? 1.4 : std::max(0.0, hr_ * sv / 1000);
    cvp_ = 6 + peep / 2 + (breathing_ == Breathing::kIppv ? 2 : 0) - 30 * std::max(0.0, volume) +
           target.cvpShift + (code == Incident::kIschaemia ? 4 * I : 0) + (sitting_ ? -3 : 0) +
           (arrest_ ? 8 * I : 0);
    paop_ = cvp_ + 3 + (code == Incident::kIschaemia ? 8 * I : 0);
    papMean_ = paop_ + 6 + (spo2_ < 90 ? (90 - spo2_) * 0.4 : 0) +
               (code == Incident::kBronchospasm ? 6 * I : 0);
  }

  // Temperature: redistribution after induction, then slow loss; malignant hyperthermia heats.
  void KeepTemperature(double hyp, double I) {
    if (t_ > c_.inductionS && hyp > 0.5) {
      const double rate = t_ < c_.inductionS + 3600 ? 0.6 : 0.15;
      temp_ -= rate / 3600 * Clamp(temp_ - 35.2, 0, 1);
    }
    // A degree every 4 minutes at full tilt.
    if (c_.incident == Incident::kMalignantHyperthermia) temp_ += 0.25 / 60 * I;
    if (cooling_) temp_ += (37.0 - temp_) / 1200;
    temp_ = Clamp(temp_, 34.5, 41.5);
  }

  // Bicarbonate, used up by lactate and by the incident; the pH follows it and the PaCO2.
  void BalanceAcidBase(double I) {
    const Incident code = c_.incident;
    double hco3 = 24 + bicarb_;
    if (code == Incident::kMalignantHyperthermia) hco3 -= 5 * I;
    if (code == Incident::kAnaphylaxis) hco3 -= 3 * I;
    if (code == Incident::kArrest) hco3 -= 6 * I;
    if (map_ < 55) lactate_ += 0.01;
    lactate_ = std::max(0.0, lactate_ - 0.003);
    bicarb_ *= std::exp(-1.0 / 1200);
    hco3 -= std::min(lactate_, 6.0);
    ph_ = 6.1 + std::log10(std::max(5.0, hco3) / (0.0307 * paco2_));
  }

  // What the monitors show.
  void ShowOnMonitors(const Breath& b, double va, double shunt, double I) {
    const Incident code = c_.incident;
    rrShown_ = b.rr;
    tvShown_ = b.tv;
    pipShown_ = b.pip;
    peepShown_ = b.peep;
    double et = 0;
    if (va > 0.3 && !oesophageal_ && !disconnected_) {
      const double perfusion = std::min(1.0, co_ / (0.8 * baseCo_));
      et = (paco2_ - 3 - 25 * (shunt - shunt_)) * std::sqrt(std::max(0.1, perfusion));
      if (code == Incident::kBronchospasm || code == Incident::kKinkedTube) et -= 6 * I;
    }
    if (oesophageal_ && t_ % 60 < 20) et = 3;  // a little CO2 from the stomach, then nothing
    etco2_ += (std::max(0.0, et) - etco2_) / 4;
  }

  samples::VitalSignSample Sample() {
    samples::VitalSignSample s;
    s.time = static_cast<std::uint16_t>(t_);
    const double hr = hr_ + nHr_.Step(rng_) + 0.8 * rng_.Normal();
    const double map = map_ + nMap_.Step(rng_) + rng_.Normal();
    const double pp = basePp_ * std::pow(std::max(0.1, map / baseMap_), 0.8) * (cpr_ ? 1.6 : 1) *
                      (1 + 0.02 * rng_.Normal());
    s.heartRate = I16(std::max(0.0, hr));
    s.abpMean = I16(std::max(5.0, map));
    s.abpSys = I16(std::max(8.0, map + 2 * pp / 3));
    s.abpDia = I16(std::max(3.0, map - pp / 3));
    const double cvp = cvp_ + 0.7 * rng_.Normal();
    s.cvp = I16(std::max(0.0, cvp));
    const double papMean = papMean_ + 0.8 * rng_.Normal();
    s.papMean = I16(papMean);
    s.papSys = I16(papMean + 9);
    s.papDia = I16(papMean - 5);
    s.paop = I16(paop_ + 0.6 * rng_.Normal());
    s.cardiacOutput = static_cast<float>(std::round(co_ * (1 + 0.03 * rng_.Normal()) * 100) / 100);
    s.respRate =
        I16(rrShown_ > 0 ? rrShown_ + (breathing_ == Breathing::kIppv ? 0 : rng_.Normal()) : 0);
    s.tidalVolume = I16(tvShown_ > 0 ? tvShown_ * (1 + 0.03 * rng_.Normal()) : 0);
    rngBreath_.Step(rng_);
    s.pip = I16(std::max(0.0, pipShown_ + (pipShown_ > 3 ? 0.7 * rng_.Normal() : 0)));
    s.eep = I16(peepShown_);
    s.o2Sat = I16(Clamp(spo2_ + 0.3 * rng_.Normal(), 40, 100));
    s.fio2 = I16(std::max(21.0, fio2_));
    if (primaryGas_) {
      auto it = gas_.find(primaryGas_);
      if (it != gas_.end()) {
        s.agentIn = static_cast<float>(std::round(it->second.fi * 100) / 100);
        s.agentEt = static_cast<float>(
            std::round((etco2_ > 1 ? it->second.fa : it->second.fa * 0.2) * 100) / 100);
      }
    }
    s.co2Et = static_cast<float>(
        std::round(std::max(0.0, etco2_ > 0.5 ? etco2_ + 0.5 * rng_.Normal() : 0) * 10) / 10);
    s.pH = static_cast<float>(std::round(ph_ * 100) / 100);
    s.paco2 = I16(paco2_);
    s.pao2 = I16(pao2_);
    s.glucose = I16(glucose_);
    s.temperature = static_cast<float>(std::round(temp_ * 10) / 10);
    return s;
  }

  void RecordDrugs() {
    auto put = [this](int n, double plasma, double effect) {
      auto& trace = trace_[n];
      trace.resize(static_cast<std::size_t>(t_), {0.0f, 0.0f});
      trace.emplace_back(static_cast<float>(std::max(0.0, plasma)),
                         static_cast<float>(std::max(0.0, effect)));
    };
    for (const auto& [n, d] : iv_) put(n, d.Cp() / 1000, d.ce / 1000);
    for (const auto& [n, g] : gas_) put(n, g.fa / g.g.factor, g.brain / g.g.factor);
  }

  const SampleCase& c_;
  const Patient& p_;
  const Plan& plan_;
  Rng rng_;
  int L_;
  int t_ = 0;
  std::multimap<int, std::function<void()>> actions_;
  std::vector<Event> events_;
  std::map<int, IvDrug> iv_;
  std::map<int, Gas> gas_;
  std::map<int, std::vector<std::pair<float, float>>> trace_;
  std::map<int, int> firstUse_;

  // Patient constants.
  double kg_ = 70, lean_ = 70, baseMap_ = 97, basePp_ = 50, baseHr_ = 76, baseCo_ = 5, sv_ = 70;
  double compliance_ = 50, shunt_ = 0.04, vco2Base_ = 210, macAge_ = 1;
  // State.
  double hr_ = 76, map_ = 97, co_ = 0, cvp_ = 6, paop_ = 9, papMean_ = 15;
  double paco2_ = 39, pao2_ = 95, spo2_ = 97, etco2_ = 36, temp_ = 36.7, glucose_ = 95, ph_ = 7.4;
  double va_ = 5, vaNormal_ = 5;
  double fio2_ = 21, fio2Air_ = 50, circuitTau_ = 0.8;
  Breathing breathing_ = Breathing::kAwake;
  bool breathingSpont_ = false;
  double ventRr_ = 10, ventTv_ = 560, peep_ = 0, maskQuality_ = 1;
  double rrShown_ = 0, tvShown_ = 0, pipShown_ = 0, peepShown_ = 0;
  bool intubated_ = false, surgery_ = false, maintenance_ = false, pneumo_ = false,
       sitting_ = false;
  int clamp_ = 0;
  double vagal_ = 0;
  int vagalTreated_ = 0;
  double spike_ = 0, pressor_ = 0, hrBoost_ = 0, epi_ = 0, bicarb_ = 0, lactate_ = 0;
  double deficit_ = 0, fluid_ = 0, blood_ = 0, extraBleed_ = 0, extraBleedRate_ = 0;
  double incLevel_ = 0, incTarget_ = 0, incTauOn_ = 60, incTauOff_ = 60;
  bool disconnected_ = false, oesophageal_ = false, arrest_ = false, cpr_ = false;
  bool cooling_ = false, hypoglycaemia_ = false, glucoseGiven_ = false;
  int suxUntil_ = -1;
  int primaryGas_ = 0;
  int incision_ = 0, endSurgery_ = 0;
  int lastAdjust_ = 0, lastPressor_ = 0, lastOpioid_ = 0, lastRelaxant_ = 0, lastFluid_ = 0;
  double propofolRate_ = 0;
  Wander nHr_{1.5, 40}, nMap_{2.5, 60}, stimWander_{1.0, 300}, rngBreath_{0.5, 60};
};

}  // namespace

Recording Simulate(const SampleCase& c) {
  return Sim(c).Run();
}

std::string RecorderBodyBytes(const Recording& rec) {
  std::string out;
  std::size_t e = 0;
  for (std::size_t i = 0; i < rec.vitals.size(); ++i) {
    out += samples::SampleRecordBytes(rec.vitals[i]);
    const int next = i + 1 < rec.vitals.size() ? rec.vitals[i + 1].time : rec.length + 1;
    for (; e < rec.events.size() && rec.events[e].time < next; ++e)
      out +=
          samples::EventRecordBytes(rec.events[e].type, rec.events[e].subtype, rec.events[e].text);
  }
  return out;
}

CaseFiles CaseFileBytes(const SampleCase& c, const Recording& rec) {
  samples::HeaderFields header;
  header.name = c.title;
  header.incident = static_cast<std::uint8_t>(c.incident);
  header.datePart1 = static_cast<std::uint16_t>(c.month);
  header.datePart2 = static_cast<std::uint16_t>(c.day);
  header.datePart3 = static_cast<std::uint16_t>(c.year);
  std::vector<samples::DrugSeries> series;
  for (const DrugTrack& track : rec.drugs)
    series.push_back({track.drugNumber | c.drugFieldHighBits, track.startTime, track.samples});
  return {samples::RecorderHeaderBytes(header) + RecorderBodyBytes(rec),
          samples::DrugFileBytes(rec.length, series)};
}

}  // namespace casemodel

namespace casemodel {

namespace {

struct CaseBuilder {
  SampleCase c;
  CaseBuilder(std::string stem, std::string title, int minutes, int month, int day, int year) {
    c.stem = std::move(stem);
    c.title = std::move(title);
    c.durationS = minutes * 60;
    c.month = month;
    c.day = day;
    c.year = year;
  }
  CaseBuilder& Patient(int age, bool male, double kg, double hr, double sys, double dia) {
    c.patient.age = age;
    c.patient.male = male;
    c.patient.weightKg = kg;
    c.patient.heartRate = hr;
    c.patient.systolic = sys;
    c.patient.diastolic = dia;
    return *this;
  }
  CaseBuilder& Incident(recording::Incident code, int minute) {
    c.incident = code;
    c.incidentS = minute * 60;
    return *this;
  }
  CaseBuilder& Start(int hour, int minute) {
    c.startMinuteOfDay = hour * 60 + minute;
    return *this;
  }
  CaseBuilder& Intervals(int vitals, int drugs) {
    c.vitalIntervalS = vitals;
    c.drugIntervalS = drugs;
    return *this;
  }
  CaseBuilder& Induction(int seconds) {
    c.inductionS = seconds;
    return *this;
  }
  template <typename F>
  CaseBuilder& With(F f) {
    f(c.plan, c.patient);
    return *this;
  }
  operator SampleCase() const { return c; }
};

using Pl = Plan;
using Pa = Patient;

// The incidents of the airway and of breathing.
std::vector<SampleCase> AirwayAndBreathingIncidents() {
  return {
      CaseBuilder("CASE05", "Asthmatic, bronchospasm", 51, 2, 17, 1996)
          .Patient(29, false, 60, 84, 118, 70)
          .Incident(Incident::kBronchospasm, 12)
          .Start(11, 20)
          .With([](Pl& p, Pa& pa) {
            pa.asthmatic = true;
            p.nitrous = false;
          }),
      CaseBuilder("CASE08", "Circuit disconnection", 46, 1, 26, 1993)
          .Patient(52, true, 90, 70, 138, 86)
          .Incident(Incident::kDisconnection, 24)
          .Start(9, 45),
      CaseBuilder("CASE10", "Difficult airway, obese", 35, 7, 19, 1994)
          .Patient(44, true, 128, 90, 148, 92)
          .Incident(Incident::kDifficultAirway, 0)
          .Start(8, 30)
          .With([](Pl&, Pa& pa) { pa.obese = true; }),
      CaseBuilder("CASE11", "Oesophageal intubation", 44, 9, 5, 1996)
          .Patient(27, false, 58, 82, 116, 72)
          .Incident(Incident::kOesophageal, 0)
          .Start(10, 10)
          .With([](Pl& p, Pa&) { p.relaxant = Relaxant::kAtracurium; }),
      CaseBuilder("CASE12", "Kinked tube, prone spine", 124, 12, 1, 1995)
          .Patient(49, true, 84, 68, 134, 84)
          .Incident(Incident::kKinkedTube, 55)
          .Intervals(15, 10)
          .Start(8, 20)
          .With([](Pl& p, Pa&) { p.bloodLossMlPerHour = 300; }),
      CaseBuilder("CASE13", "Endobronchial intubation", 41, 3, 30, 1993)
          .Patient(8, true, 26, 100, 102, 60)
          .Incident(Incident::kEndobronchial, 12)
          .Start(9, 0)
          .With([](Pl& p, Pa&) {
            p.relaxant = Relaxant::kAtracurium;
            p.agent = Agent::kHalothane;
            p.bloodLossMlPerHour = 20;
          }),
      CaseBuilder("CASE14", "Accidental extubation", 68, 5, 24, 1996)
          .Patient(38, false, 62, 76, 122, 74)
          .Incident(Incident::kExtubation, 30)
          .Start(14, 0),
  };
}

// The incidents of the circulation, of a drug and of the metabolism.
std::vector<SampleCase> CirculationAndMetabolicIncidents() {
  return {
      CaseBuilder("CASE03", "Anaphylaxis to antibiotic", 62, 6, 21, 1995)
          .Patient(46, false, 71, 74, 128, 78)
          .Incident(Incident::kAnaphylaxis, 18)
          .Start(9, 5),
      CaseBuilder("CASE04", "Malignant hyperthermia", 92, 8, 9, 1992)
          .Patient(22, true, 78, 70, 126, 72)
          .Incident(Incident::kMalignantHyperthermia, 14)
          .Start(10, 30)
          .With([](Pl& p, Pa&) {
            p.induction = Induction::kThiopental;
            p.rapidSequence = true;
            p.agent = Agent::kHalothane;
          }),
      CaseBuilder("CASE07", "Arrest during laparotomy", 83, 10, 12, 1995)
          .Patient(71, true, 77, 80, 150, 88)
          .Incident(Incident::kArrest, 40)
          .Start(13, 10)
          .With([](Pl& p, Pa&) { p.bloodLossMlPerHour = 400; }),
      CaseBuilder("CASE09", "Vaporizer left high", 56, 4, 8, 1992)
          .Patient(58, false, 66, 72, 142, 84)
          .Incident(Incident::kVaporizer, 16)
          .Start(15, 0)
          .With([](Pl& p, Pa&) { p.agent = Agent::kEnflurane; }),
      CaseBuilder("CASE15", "ST changes, elderly smoker", 96, 2, 2, 1994)
          .Patient(74, true, 81, 72, 156, 90)
          .Incident(Incident::kIschaemia, 35)
          .Start(8, 45)
          .With([](Pl& p, Pa&) {
            p.induction = Induction::kEtomidate;
            p.opioid = Opioid::kSufentanil;
            p.relaxant = Relaxant::kPancuronium;
          }),
      CaseBuilder("CASE16", "Liver resection, major bleed", 185, 10, 28, 1993)
          .Patient(57, true, 74, 74, 136, 82)
          .Incident(Incident::kHaemorrhage, 70)
          .Intervals(15, 10)
          .Start(8, 5)
          .With([](Pl& p, Pa&) {
            p.nitrous = false;
            p.bloodLossMlPerHour = 400;
            p.surgicalStimulus = 0.7;
          }),
      CaseBuilder("CASE17", "Diabetic, hypoglycaemia", 66, 7, 7, 1995)
          .Patient(63, false, 88, 80, 146, 86)
          .Incident(Incident::kHypoglycaemia, 20)
          .Start(12, 15)
          .With([](Pl&, Pa& pa) {
            pa.diabetic = true;
            pa.glucose = 110;
          }),
  };
}

// Operations of two hours and more, their vital signs sampled less often.
std::vector<SampleCase> LongOperations() {
  return {
      CaseBuilder("CASE18", "Aortic aneurysm repair", 300, 11, 15, 1994)
          .Patient(69, true, 79, 66, 162, 88)
          .Intervals(30, 15)
          .Start(7, 50)
          .With([](Pl& p, Pa&) {
            p.procedure = Procedure::kAorticAneurysm;
            p.induction = Induction::kEtomidate;
            p.opioid = Opioid::kSufentanil;
            p.relaxant = Relaxant::kPancuronium;
            p.nitrous = false;
            p.bloodLossMlPerHour = 300;
            p.methadone = true;
          }),
      CaseBuilder("CASE19", "Propofol TIVA, spinal fusion", 150, 4, 20, 1995)
          .Patient(41, false, 68, 74, 126, 78)
          .Intervals(15, 1)
          .Induction(300)
          .Start(8, 0)
          .With([](Pl& p, Pa&) {
            p.agent = Agent::kNone;
            p.nitrous = false;
            p.propofolInfusion = true;
            p.opioid = Opioid::kAlfentanil;
            p.alfentanilInfusion = true;
            p.bloodLossMlPerHour = 250;
          }),
      CaseBuilder("CASE29", "Craniotomy, sitting position", 240, 5, 16, 1993)
          .Patient(53, false, 67, 70, 132, 80)
          .Intervals(20, 10)
          .Start(8, 10)
          .With([](Pl& p, Pa&) {
            p.procedure = Procedure::kSitting;
            p.nitrous = false;
            p.surgicalStimulus = 0.35;
            p.bloodLossMlPerHour = 120;
          }),
      CaseBuilder("CASE31", "Nephrectomy, enflurane", 132, 3, 9, 1992)
          .Patient(60, true, 83, 72, 144, 88)
          .Intervals(15, 10)
          .Start(9, 10)
          .With([](Pl& p, Pa&) {
            p.agent = Agent::kEnflurane;
            p.bloodLossMlPerHour = 250;
            p.reversal = Reversal::kEdrophonium;
          }),
      CaseBuilder("CASE34", "Colectomy, curare", 162, 11, 22, 1992)
          .Patient(66, false, 69, 74, 140, 82)
          .Intervals(15, 10)
          .Start(8, 35)
          .With([](Pl& p, Pa&) {
            p.relaxant = Relaxant::kCurare;
            p.induction = Induction::kThiopental;
            p.bloodLossMlPerHour = 200;
          }),
  };
}

// Rapid sequence inductions for a full stomach, and ketamine for the shocked and the burnt.
std::vector<SampleCase> EmergenciesAndTrauma() {
  return {
      CaseBuilder("CASE23", "Caesarean, GA rapid sequence", 48, 12, 19, 1994)
          .Patient(31, false, 82, 96, 128, 78)
          .Induction(200)
          .Start(2, 40)
          .With([](Pl& p, Pa&) {
            p.induction = Induction::kThiopental;
            p.rapidSequence = true;
            p.nitrous = true;
            p.agent = Agent::kEnflurane;
            p.bloodLossMlPerHour = 700;
          }),
      CaseBuilder("CASE24", "Appendicectomy, 19 yo", 43, 3, 2, 1996)
          .Patient(19, true, 70, 96, 124, 70)
          .Start(22, 10)
          .With([](Pl& p, Pa&) { p.rapidSequence = true; }),
      CaseBuilder("CASE26", "Trauma, ketamine induction", 72, 7, 4, 1993)
          .Patient(26, true, 80, 118, 98, 58)
          .Start(23, 30)
          .With([](Pl& p, Pa&) {
            p.induction = Induction::kKetamine;
            p.rapidSequence = true;
            p.bloodLossMlPerHour = 900;
            p.nitrous = false;
          }),
      CaseBuilder("CASE42", "Burns debridement, 30% TBSA", 128, 6, 30, 1994)
          .Patient(36, true, 74, 112, 118, 66)
          .Intervals(15, 10)
          .Start(16, 20)
          .With([](Pl& p, Pa& pa) {
            p.induction = Induction::kKetamine;
            p.nitrous = false;
            p.bloodLossMlPerHour = 800;
            pa.temperature = 36.1;
          }),
  };
}

// Procedures of minutes: an induction alone, a cardioversion, a bronchoscopy, a sedation.
std::vector<SampleCase> BriefProcedures() {
  return {
      CaseBuilder("CASE06", "Induction only, ASA 1", 4, 5, 3, 1994)
          .Patient(31, true, 82, 72, 132, 80)
          .Induction(80)
          .Start(8, 0)
          .With([](Pl& p, Pa&) {
            p.emergence = false;
            p.relaxant = Relaxant::kNone;
            p.rapidSequence = true;
          }),
      CaseBuilder("CASE33", "Cardioversion of AF", 8, 6, 13, 1995)
          .Patient(67, true, 86, 138, 124, 82)
          .Induction(120)
          .Start(11, 45)
          .With([](Pl& p, Pa&) {
            p.induction = Induction::kEtomidate;
            p.airway = Airway::kFaceMask;
            p.controlled = false;
            p.relaxant = Relaxant::kNone;
            p.opioid = Opioid::kNone;
            p.agent = Agent::kNone;
            p.nitrous = false;
            p.procedure = Procedure::kCardioversion;
            p.bloodLossMlPerHour = 0;
          }),
      CaseBuilder("CASE38", "Bronchoscopy, alfentanil", 15, 12, 8, 1993)
          .Patient(64, true, 70, 84, 146, 86)
          .Induction(120)
          .Start(10, 20)
          .With([](Pl& p, Pa&) {
            p.opioid = Opioid::kAlfentanil;
            p.airway = Airway::kLaryngealMask;
            p.controlled = false;
            p.relaxant = Relaxant::kNone;
            p.agent = Agent::kNone;
            p.nitrous = false;
            p.propofolInfusion = true;
            p.bloodLossMlPerHour = 0;
          }),
      CaseBuilder("CASE40", "Endoscopy sedation, flumazenil", 22, 4, 4, 1996)
          .Patient(58, true, 80, 80, 138, 84)
          .Induction(120)
          .Start(11, 30)
          .With([](Pl& p, Pa&) {
            p.procedure = Procedure::kSedation;
            p.flumazenilAtEnd = true;
            p.agent = Agent::kNone;
            p.nitrous = false;
          }),
  };
}

// Small children and the elderly, with their doses, volumes and slower recovery.
std::vector<SampleCase> TheYoungAndTheOld() {
  return {
      CaseBuilder("CASE02", "Elderly hip fracture", 105, 11, 2, 1993)
          .Patient(84, false, 52, 88, 158, 82)
          .Start(14, 40)
          .With([](Pl& p, Pa&) {
            p.induction = Induction::kThiopental;
            p.relaxant = Relaxant::kAtracurium;
            p.surgicalStimulus = 0.4;
            p.bloodLossMlPerHour = 350;
            p.morphineAtEnd = true;
          }),
      CaseBuilder("CASE20", "Child strabismus, halothane", 27, 6, 6, 1992)
          .Patient(5, false, 19, 108, 96, 56)
          .Induction(90)
          .Start(9, 30)
          .With([](Pl& p, Pa&) {
            p.induction = Induction::kHalothaneMask;
            p.agent = Agent::kHalothane;
            p.relaxant = Relaxant::kAtracurium;
            p.procedure = Procedure::kStrabismus;
            p.opioid = Opioid::kNone;
            p.bloodLossMlPerHour = 0;
            p.droperidol = true;
          }),
      CaseBuilder("CASE27", "Frail 90 yo hernia, etomidate", 39, 2, 23, 1992)
          .Patient(90, true, 55, 70, 166, 78)
          .Start(13, 30)
          .With([](Pl& p, Pa&) {
            p.induction = Induction::kEtomidate;
            p.airway = Airway::kLaryngealMask;
            p.relaxant = Relaxant::kNone;
            p.controlled = false;
            p.surgicalStimulus = 0.4;
          }),
      CaseBuilder("CASE28", "Tonsillectomy, 8 yo", 29, 4, 29, 1994)
          .Patient(8, false, 25, 104, 100, 60)
          .Induction(120)
          .Start(9, 50)
          .With([](Pl& p, Pa&) {
            p.relaxant = Relaxant::kAtracurium;
            p.agent = Agent::kHalothane;
            p.bloodLossMlPerHour = 60;
          }),
      CaseBuilder("CASE41", "Slow emergence, naloxone", 58, 8, 25, 1992)
          .Patient(77, false, 54, 74, 150, 80)
          .Start(12, 50)
          .With([](Pl& p, Pa&) {
            p.naloxoneAtEnd = true;
            p.opioid = Opioid::kFentanyl;
            p.morphineAtEnd = true;
          }),
  };
}

// Laryngeal and face masks, the patient breathing.
std::vector<SampleCase> WithoutATube() {
  return {
      CaseBuilder("CASE21", "Knee arthroscopy, LMA", 21, 8, 30, 1996)
          .Patient(24, true, 75, 64, 128, 74)
          .Induction(150)
          .Start(11, 0)
          .With([](Pl& p, Pa&) {
            p.airway = Airway::kLaryngealMask;
            p.controlled = false;
            p.relaxant = Relaxant::kNone;
            p.bloodLossMlPerHour = 0;
          }),
      CaseBuilder("CASE32", "Dental extraction, mask", 12, 10, 3, 1994)
          .Patient(16, true, 58, 88, 120, 70)
          .Induction(90)
          .Start(15, 40)
          .With([](Pl& p, Pa&) {
            p.induction = Induction::kMethohexital;
            p.airway = Airway::kFaceMask;
            p.controlled = false;
            p.relaxant = Relaxant::kNone;
            p.opioid = Opioid::kNone;
            p.agent = Agent::kHalothane;
            p.bloodLossMlPerHour = 0;
          }),
      CaseBuilder("CASE37", "Varicose veins, LMA TIVA", 34, 5, 9, 1995)
          .Patient(42, false, 66, 70, 126, 76)
          .Start(14, 30)
          .With([](Pl& p, Pa&) {
            p.airway = Airway::kLaryngealMask;
            p.controlled = false;
            p.relaxant = Relaxant::kNone;
            p.agent = Agent::kNone;
            p.nitrous = false;
            p.propofolInfusion = true;
            p.bloodLossMlPerHour = 20;
          }),
      CaseBuilder("lower1", "Day case inguinal hernia", 37, 10, 18, 1995)
          .Patient(50, true, 79, 70, 134, 82)
          .Start(15, 15)
          .With([](Pl& p, Pa&) {
            p.airway = Airway::kLaryngealMask;
            p.controlled = false;
            p.relaxant = Relaxant::kNone;
          }),
  };
}

// Everyday anaesthetics with a tube and ventilation.
std::vector<SampleCase> RoutineCases() {
  return {
      CaseBuilder("CASE01", "Healthy 35 yo lap chole", 75, 3, 14, 1994)
          .Patient(35, false, 64, 78, 124, 76)
          .Start(8, 15)
          .With([](Pl& p, Pa&) { p.procedure = Procedure::kLaparoscopy; }),
      CaseBuilder("CASE22", "Thyroidectomy", 112, 9, 14, 1993)
          .Patient(45, false, 63, 92, 136, 80)
          .Start(9, 15),
      CaseBuilder("CASE25", "Mastectomy, 62 yo", 86, 1, 11, 1995)
          .Patient(62, false, 70, 76, 148, 84)
          .Start(10, 40)
          .With([](Pl& p, Pa&) {
            p.agent = Agent::kEnflurane;
            p.premed = Premed::kMidazolam;
          }),
      CaseBuilder("CASE30", "Hysterectomy, morphine", 101, 8, 18, 1995)
          .Patient(47, false, 72, 78, 130, 80)
          .Start(10, 0)
          .With([](Pl& p, Pa&) {
            p.opioid = Opioid::kMorphine;
            p.premed = Premed::kDiazepam;
          }),
      CaseBuilder("CASE35", "Carotid endarterectomy", 116, 1, 19, 1996)
          .Patient(72, true, 76, 64, 168, 86)
          .Start(8, 25)
          .With([](Pl& p, Pa&) {
            p.relaxant = Relaxant::kMetocurine;
            p.nitrous = false;
            p.surgicalStimulus = 0.45;
          }),
      CaseBuilder("CASE36", "Shoulder, beach chair", 89, 9, 27, 1994)
          .Patient(55, true, 92, 72, 140, 88)
          .Start(13, 0)
          .With([](Pl& p, Pa&) {
            p.procedure = Procedure::kSitting;
            p.meperidineAtEnd = true;
          }),
      CaseBuilder("CASE39", "Middle ear, droperidol", 73, 2, 14, 1993)
          .Patient(34, false, 61, 76, 118, 72)
          .Start(9, 40)
          .With([](Pl& p, Pa&) {
            p.droperidol = true;
            p.nitrous = false;
            p.bloodLossMlPerHour = 30;
          }),
  };
}

}  // namespace

std::vector<SampleCase> SampleCases() {
  std::vector<SampleCase> cases;
  for (const auto& group :
       {AirwayAndBreathingIncidents, CirculationAndMetabolicIncidents, LongOperations,
        EmergenciesAndTrauma, BriefProcedures, TheYoungAndTheOld, WithoutATube, RoutineCases}) {
    std::vector<SampleCase> more = group();
    cases.insert(cases.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
  }
  // The seeds go by the stems' order, so that moving a case from one group to another leaves
  // every trace as it was.
  std::sort(cases.begin(), cases.end(),
            [](const SampleCase& a, const SampleCase& b) { return a.stem < b.stem; });
  std::uint32_t seed = 1994;
  for (SampleCase& c : cases) {
    c.seed = seed;
    seed = seed * 2654435761u + 97;
    c.lowerCase = c.stem == "lower1";
    if (c.stem == "CASE22") c.drugFieldHighBits = 0x100;  // the drug number is only the low byte
    if (c.incident == Incident::kDifficultAirway || c.incident == Incident::kOesophageal)
      c.incidentS = 0;
  }
  return cases;
}

}  // namespace casemodel
