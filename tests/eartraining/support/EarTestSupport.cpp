/*
 * Builds the doubles and helpers that the ear-training tests share. The administrator works on a
 * real data file in a folder wiped at construction, while the history keeps its lines, values and
 * activity in containers that a test can read or fill directly. An exercise gets its lines from a
 * declaration function, which BuildLevels runs when the trainer builds its graph. History lines
 * and activity are stamped with Now(), so a test that puts a manual clock in place decides their
 * keys.
 */
#include "tests/eartraining/support/EarTestSupport.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "eartraining/GraphNodes.h"
#include "foundation/Clock.h"
#include "foundation/Dates.h"

namespace orv::test {

// ---- TTestTrainerAdmin ------------------------------------------------------------

namespace {

// Saves on option changes only, as the course's local data document does.
class TLocalDataFile : public TXmlDataFile {
 public:
  TLocalDataFile() : TXmlDataFile("app_data_local") { AutoSave = true; }
  void Changed() override {}
};

}  // namespace

TTestTrainerAdmin::TTestTrainerAdmin(const std::filesystem::path& folder) {
  // Everything below the folder is deleted, so it must belong to the test. Without this,
  // CreateFromFile could load options left by an earlier run.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  dataFile_ =
      TXmlFile::CreateFromFile<TLocalDataFile>((folder / "app_data_local.xml").string(), true);
}

TTestTrainerAdmin::~TTestTrainerAdmin() = default;

std::string TTestTrainerAdmin::SavedText() const {
  std::ifstream file(dataFile_->FileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::int64_t TTestTrainerAdmin::GetChannelVolume(int channel) {
  const auto found = ChannelVolumes.find(channel);
  return found == ChannelVolumes.end() ? 0 : found->second;
}

bool TTestTrainerAdmin::ConfirmYesNo(const std::string& question) {
  Questions.push_back(question);
  // Checked first because front() on an empty deque is undefined.
  if (Answers.empty()) return false;
  const bool yes = Answers.front();
  Answers.pop_front();
  return yes;
}

// ---- TMemoryHistory ---------------------------------------------------------------

bool TMemoryHistory::RequestReset() {
  AddEntry("E_reset", false, true);
  ResetRequested = true;
  Values["history_reset"] = "1";
  return true;
}

bool TMemoryHistory::ApplyReset() {
  if (!ResetRequested) return false;
  ResetRequested = false;
  Values["history_reset"] = "2";
  Reload({});
  return true;
}

void TMemoryHistory::AddRawLine(const std::string& key, const std::string& value) {
  Lines.push_back(key + "=" + value);
  // Lines and Flushed grow together, so an index into one is valid for the other.
  Flushed.push_back(true);
}

std::string TMemoryHistory::GetLine(int index) const {
  if (index < 0 || index >= GetLineCount()) return {};
  return Lines[static_cast<size_t>(index)];
}

bool TMemoryHistory::AddEntry(std::string_view text, bool, bool flushNow) {
  if (text.empty()) return false;
  Lines.push_back(FormatDateTimeCode("", Now()) + "=" + std::string(text));
  Flushed.push_back(flushNow);
  return true;
}

bool TMemoryHistory::LogActivity(std::string_view name, int seconds, bool) {
  // Another name is accepted with true but leaves no seconds behind.
  if (name == "default") ActivitySeconds[FormatYMD("", Now())] += seconds;
  return true;
}

std::unique_ptr<TXMLNode> TMemoryHistory::GetActivity(std::string_view) {
  auto root = std::make_unique<TXMLNode>("activity");
  for (const auto& [day, seconds] : ActivitySeconds) {
    // "20260103" becomes month "M202601" and day "D03". The map is sorted by day, so days are
    // added in date order.
    TXMLNode* month = root->FindPath("M" + day.substr(0, 6));
    month->AddChild("D" + day.substr(6, 2))->SetAttrInt64("sec", seconds);
  }
  return root;
}

void TMemoryHistory::Reload(std::string_view) {
  ++ReloadCount;
}

std::string TMemoryHistory::GetString(std::string_view name) {
  // The map's transparent comparison allows this lookup by string_view without building a string.
  auto found = Values.find(name);
  return found == Values.end() ? std::string() : found->second;
}

void TMemoryHistory::SetString(std::string_view name, std::string_view value) {
  Values[std::string(name)] = std::string(value);
}

// ---- TTestExercise ------------------------------------------------------------------

TTestExercise::TTestExercise(std::string_view tag, Declaration declare)
    : TEnvelopeTrainer(tag), declare_(std::move(declare)) {}

void TTestExercise::BuildLevels() {
  ++BuildLevelsCount;
  if (declare_) declare_(*this);
}

TTestExercisePtr MakeExercise(TTestExercise::Declaration declare, TTrainerHistory* history,
                              std::string_view tag) {
  return CreateTrainer<TTestExercise>(tag, history, std::move(declare));
}

TTestExercise::Declaration ChainedLines(int lines, int steps) {
  // Both counts are captured by value because the function runs after ChainedLines has returned.
  return [lines, steps](TTestExercise& exercise) {
    for (int l = 0; l < lines; ++l) {
      TLine* line = exercise.AddLine({}, "line");
      for (int s = 0; s < steps; ++s) line->AddStep({}, "step", 0);
    }
  };
}

}  // namespace orv::test
