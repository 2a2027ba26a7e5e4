#pragma once

// Doubles for tests of the ear-training engine and of what builds on it (the
// recording synthesiser is in tests/support/RecordingSynth.h): a training
// history held in memory, a course administrator and page views as the
// trainer sees them, a keyboard that counts what reaches it, and a small
// exercise whose lines come from a declaration function.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "eartraining/AxeInterface.h"
#include "eartraining/DailyStats.h"
#include "eartraining/EnvelopeTrainer.h"
#include "eartraining/TrainerAdmin.h"
#include "eartraining/TrainerHistory.h"
#include "foundation/Clock.h"
#include "foundation/Random.h"
#include "foundation/xml/AppHistory.h"
#include "foundation/xml/XmlFile.h"
#include "instruments/KeyMarkSink.h"
#include "tests/support/RecordingSynth.h"
#include "tests/support/TestEnvironment.h"

namespace orv::test {

// A history in memory with the line format of the course histories:
// "<compact date code>=<value>", oldest first.
class TMemoryHistory : public TTrainerHistory {
 public:
  std::vector<std::string> Lines;
  // Whether each line was asked to reach its file at once.
  std::vector<bool> Flushed;
  std::map<std::string, std::string, std::less<>> Values;
  // Seconds per day "YYYYMMDD" of the default activity.
  std::map<std::string, std::int64_t> ActivitySeconds;
  int ReloadCount = 0;
  bool ResetRequested = false;
  TDailyStats DailyStats{"daily"};

  // Writes "E_reset" and marks the reset pending.
  bool RequestReset() override;
  // Clears the pending reset ("history_reset" = "2") and reloads.
  bool ApplyReset() override;
  // Adds a line with an explicit key (a compact date code).
  void AddRawLine(const std::string& key, const std::string& value);

  int GetLineCount() const override { return static_cast<int>(Lines.size()); }
  std::string GetLine(int index) const override;
  bool AddEntry(std::string_view text, bool notify, bool flushNow) override;
  bool LogActivity(std::string_view name, int seconds, bool flushNow) override;
  std::unique_ptr<TXMLNode> GetActivity(std::string_view name) override;
  void Reload(std::string_view subName) override;
  bool HasFolder() const override { return true; }
  bool IsResetRequested() const override { return ResetRequested; }
  std::string GetString(std::string_view name) override;
  void SetString(std::string_view name, std::string_view value) override;
  TDailyStats* GetDailyStats() override { return &DailyStats; }
};

// The course administrator as a trainer sees it, over a local data document
// in a fresh folder: options reach the file at once and other changes when
// the trainer saves, as in the course's own document. It answers the channel
// volumes it is given (0 for others), a plain page head, the pages
// PageRenderer writes, and each confirmation from Answers (No once they run
// out), recording the question.
class TTestTrainerAdmin : public TTrainerAdmin {
 public:
  explicit TTestTrainerAdmin(const std::filesystem::path& folder);
  ~TTestTrainerAdmin() override;

  std::map<int, std::int64_t> ChannelVolumes;
  std::function<void(const std::string& book, const std::string& page,
                     std::vector<std::string>& lines)>
      PageRenderer;
  std::deque<bool> Answers;
  std::vector<std::string> Questions;

  // What the document's file holds.
  std::string SavedText() const;

  TXmlDataFile* GetDataFile() override { return dataFile_.get(); }
  std::string GetCourseCode() override { return "BOLU"; }
  std::int64_t GetChannelVolume(int channel) override;
  std::string HtmlPageHead() override { return "<html><body>"; }
  void RenderPageState(const std::string& book, const std::string& page,
                       std::vector<std::string>& lines, int) override {
    if (PageRenderer) PageRenderer(book, page, lines);
  }
  bool ConfirmYesNo(const std::string& question) override;

 private:
  std::unique_ptr<TXmlDataFile> dataFile_;
};

// A page view that keeps what it was given.
class TTestPageView : public TTrainerPageView {
 public:
  int Page = 0;
  std::string Html;
  bool Visible = false;

  int GetShownPage() const override { return Page; }
  void SetShownPage(int page) override { Page = page; }
  void LoadHtml(const std::string& html, bool) override { Html = html; }
  void SetVisible(bool visible) override { Visible = visible; }
};

class TCountingKeyboard : public TKeyMarkSink {
 public:
  std::string Marks;
  int SetCount = 0;
  int RepaintCount = 0;

  void SetMarks(const std::string& marks) override {
    Marks = marks;
    ++SetCount;
  }
  std::string GetMarks() const override { return Marks; }
  void Repaint() override { ++RepaintCount; }
};

// An exercise whose BuildLevels runs a declaration function, and which
// records the calls the edges make into the trainer's flow.
class TTestExercise : public TEnvelopeTrainer {
 public:
  using Declaration = std::function<void(TTestExercise&)>;

  TTestExercise(std::string_view tag, Declaration declare);

  struct Scheduled {
    TTrainerAction action;
    std::int64_t delayMs;
  };
  std::vector<Scheduled> ScheduledActions;
  std::vector<TQuestion*> Answered;
  std::vector<bool> PlayingFlags;
  int StartCount = 0;
  int StopCount = 0;
  int RefreshCount = 0;
  int BuildLevelsCount = 0;
  int InitCount = 0;
  int ShutdownCount = 0;
  // Set by tests for the manual edge.
  TXMLNode* Preset = nullptr;

  void BuildLevels() override;
  void Init() override { ++InitCount; }
  void Shutdown() override { ++ShutdownCount; }
  // Each flow call is recorded; with LiveFlow it also runs the trainer's own.
  bool LiveFlow = false;

  std::string GetTypeName() const override { return "TTestExercise"; }
  void QuestionAnswered(TQuestion* question) override {
    Answered.push_back(question);
    if (LiveFlow) TEnvelopeTrainer::QuestionAnswered(question);
  }
  void ScheduleAction(TTrainerAction action, std::int64_t delayMs) override {
    ScheduledActions.push_back({action, delayMs});
    if (LiveFlow) TEnvelopeTrainer::ScheduleAction(action, delayMs);
  }
  void SetQuestionPlaying(bool playing) override {
    PlayingFlags.push_back(playing);
    if (LiveFlow) TEnvelopeTrainer::SetQuestionPlaying(playing);
  }
  void Start() override {
    ++StartCount;
    if (LiveFlow) TEnvelopeTrainer::Start();
  }
  bool Stop() override {
    ++StopCount;
    return LiveFlow ? TEnvelopeTrainer::Stop() : true;
  }
  void RefreshPage() override {
    ++RefreshCount;
    if (LiveFlow) TEnvelopeTrainer::RefreshPage();
  }
  TXMLNode* GetCurrentPreset() override {
    return LiveFlow && Preset == nullptr ? TEnvelopeTrainer::GetCurrentPreset() : Preset;
  }

 private:
  Declaration declare_;
};

using TTestExercisePtr = TTrainerPtr<TTestExercise>;

// An exercise built over History (may be nil) from Declare.
TTestExercisePtr MakeExercise(TTestExercise::Declaration declare, TTrainerHistory* history,
                              std::string_view tag = "test_lines");

// Declares N lines of M steps, each step requiring the previous one.
TTestExercise::Declaration ChainedLines(int lines, int steps);

// A source of chance that repeats its draws for a seed.
class TSeededRandom : public RandomSource {
 public:
  explicit TSeededRandom(std::uint32_t seed) : engine_(seed) {}
  std::int32_t Next(std::int32_t n) override {
    return std::uniform_int_distribution<std::int32_t>(0, n - 1)(engine_);
  }

 private:
  std::mt19937 engine_;
};

// A product exercise created by its tag as the course creates it, with its
// own history in a fresh user folder under the test home, on a manual clock,
// with the recording synthesiser and a counting keyboard.
template <class T>
struct TExerciseHost {
  explicit TExerciseHost(std::string_view tag)
      : scopedClock(clock), folder(TestHome() / "exercise_users" / std::string(tag)) {
    std::filesystem::remove_all(folder);
    SetUserHistoryFolderHook([root = folder] { return root.string() + "/"; });
    trainer = CreateTrainer<T>(tag, nullptr);
    trainer->Synth = &synth;
    trainer->GetAxe()->Keyboard = &keyboard;
    trainer->LoadTexts();
  }
  ~TExerciseHost() {
    trainer.reset();
    SetUserHistoryFolderHook(nullptr);
  }
  TExerciseHost(const TExerciseHost&) = delete;
  TExerciseHost& operator=(const TExerciseHost&) = delete;

  // Trains Edge from now on and asks its first question.
  void Train(TEdge* edge) {
    trainer->ForcedEdge = edge;
    trainer->Start();
  }
  // Delivers every marker sent so far.
  int Deliver() { return synth.DeliverMarkersUpTo(UINT32_MAX); }
  // Moves the clock on and runs one trainer tick.
  void TickAfter(std::int64_t ms) {
    clock.Advance(ms);
    trainer->Tick();
  }
  // The sync files of the trainer's history and what they hold.
  std::string SyncFilesText() const {
    std::string text;
    if (!std::filesystem::exists(folder)) return text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.path().extension() != ".sync") continue;
      std::ifstream file(entry.path(), std::ios::binary);
      text += std::string(std::istreambuf_iterator<char>(file), {});
    }
    return text;
  }

  ManualClock clock;
  ScopedClock scopedClock;
  std::filesystem::path folder;
  TRecordingSynth synth;
  TCountingKeyboard keyboard;
  TTrainerPtr<T> trainer;
};

}  // namespace orv::test
