#pragma once

// The speed profile: measures the learner's clean and maximum speed for each
// class of figure, keeps every result as a dated history entry and the latest
// one per class as a named value, writes the profile view's page and fills the
// nodes the progress charts show.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/xml/AppHistory.h"

namespace orv {

class IKvaCourse;
class TKvaPlayer;
class TKvaTune;
class TSpeedCurveData;
class TXMLNode;

// The classes of figures measured: 1 "Single" .. 5 "Pattern" have a fixed
// test phrase, 6 "Random" a random one.
enum TSpeedClass : int32_t {
  scSingle = 1,
  scDouble = 2,
  scChromatic = 3,
  scScale = 4,
  scPattern = 5,
  scRandom = 6,
};

// The translated class name; empty outside 1..6.
std::string GetSpeedClassName(int speed_class);

// A decimal integer (optional "-", digits only, fits 32 bits); nothing otherwise.
std::optional<int32_t> ReadDecimal(std::string_view text);

class TKvaProfile : public TAppHistory {
 public:
  using TNotifyEvent = std::function<void(void* sender, int64_t a, int64_t b)>;

  static constexpr int kFirstTempo = 30;
  static constexpr int kTempoStep = 5;
  static constexpr int kTopTempo = 200;

  TKvaProfile(std::string_view key, int kind);

  int32_t RandomCounter = 0;
  int32_t ChosenClass = 0;
  bool RunActive = false;
  int32_t CleanSpeed = 0;
  int32_t MaxSpeed = 0;
  TNotifyEvent OnNotify;
  TSpeedCurveData* SpeedPlan = nullptr;  // the player's plan, taken when a run starts
  TKvaTune* Tune = nullptr;              // not owned
  TKvaPlayer* Player = nullptr;          // not owned; the course's phrase player
  IKvaCourse* Course = nullptr;          // not owned; the course that owns the profile

  // "kva:profile_ready=N", "kva:profile_run" and "kva:profile_home".
  bool HandleCommand(const std::string& command);
  bool StartOrRaise();
  bool MarkTempo();
  bool Back();
  bool CloseProfile();
  bool StopRun();
  bool NoProfileChosen() const { return ChosenClass == 0; }
  std::string GetStoredProfile(int speed_class) const;
  TXMLNode* GetChartNode();
  void GetCurrentProfile();
  TXMLNode* LoadDemoProfiles(const std::string& name);
  using TAppHistory::WriteReport;
  void WriteReport(std::vector<std::string>& lines, int options);
  static std::string ProfileImageTag(const std::string& name, const std::string& value);

  // The note line with the hand bracket of its four fingers; other lines unchanged.
  static std::string BuildHandBracket(const std::string& line);
  // Loads the test phrase of the class into Tune.
  void BuildTestPhrase(int speed_class);
  int32_t NextRandomTuneId();
  void StartRun(int speed_class);
  void RaiseTempo();
  void StoreProfile(int speed_class, int clean, int max);
  // "M" + clean + "," + maximum; 0 and 0 for anything that does not parse.
  static void ParseProfileValue(const std::string& text, int& clean, int& max);

 private:
  void Notify();
  bool Busy() const;
  void BuildRandomPhrase();
  int CurrentTempo() const;
  bool FillDemoFromPage(TXMLNode* node, const std::string& name);
};

}  // namespace orv
