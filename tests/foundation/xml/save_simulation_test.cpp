// Random sequences of saves of one file from several open copies: on two
// threads, one of them through a symlinked folder, with delayed saves,
// closes and reopens, a full disk, retry ticks on a manual clock, flushes and
// a hold during which another thread rewrites the file. Whatever happens,
// once there is room and the last flush has run, the file (or a save put
// beside it) holds every line a copy saved, unless a copy that had read the
// line removed it.
//
// A fixed set of seeds runs here; ORV_SAVE_SIMULATION_SEEDS=N runs N seeds
// (and ORV_SAVE_SIMULATION_FIRST the first of them).

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/xml/XmlFile.h"
#include "tests/foundation/xml/file_test_support.h"
#include "tests/support/FileSizeLimit.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

using test::ReadBytes;

// A thread that runs one task at a time for the caller, who waits for it.
class TaskThread {
 public:
  TaskThread() : thread_([this] { Loop(); }) {}
  ~TaskThread() {
    {
      std::lock_guard guard(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  void Run(std::function<void()> task) {
    std::unique_lock guard(lock_);
    task_ = std::move(task);
    wake_.notify_all();
    wake_.wait(guard, [this] { return !task_; });
  }

 private:
  void Loop() {
    std::unique_lock guard(lock_);
    for (;;) {
      wake_.wait(guard, [this] { return stop_ || task_; });
      if (stop_) return;
      task_();
      task_ = nullptr;
      wake_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::function<void()> task_;
  bool stop_ = false;
  std::thread thread_;
};

// One open copy of the file, on the main thread or on the task thread.
struct Copy {
  std::string file_name;  // the path it is opened through
  bool on_task_thread = false;
  std::unique_ptr<TXmlFile> doc;
};

class SaveSimulation {
 public:
  SaveSimulation(const fs::path& folder, uint32_t seed) : folder_(folder), random_(seed) {
    fs::create_directories(folder_ / "real");
    fs::create_directory_symlink(folder_ / "real", folder_ / "link");
    file_ = (folder_ / "real" / "doc.xml").string();
    copies_.push_back({file_, false, nullptr});
    copies_.push_back({(folder_ / "link" / "doc.xml").string(), false, nullptr});
    copies_.push_back({file_, true, nullptr});
    for (size_t c = 0; c < copies_.size(); ++c) Open(c);
  }

  // Runs Steps random steps; answers an empty text, or what was lost.
  std::string Run(int steps) {
    for (int step = 0; step < steps; ++step) RandomStep();
    Finish();
    return Lost();
  }

  const std::string& Trace() const { return trace_; }

 private:
  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

  void OnThreadOf(const Copy& copy, const std::function<void()>& task) {
    if (copy.on_task_thread) {
      task_thread_.Run(task);
    } else {
      task();
    }
  }

  void Note(const std::string& text) { trace_ += text + "\n"; }

  void RandomStep() {
    const size_t c = static_cast<size_t>(Pick(static_cast<int>(copies_.size())));
    Copy& copy = copies_[c];
    const std::string who = "copy " + std::to_string(c);
    switch (Pick(12)) {
      case 0:
      case 1:
      case 2:
        if (copy.doc) AddLine(copy, who, false);
        break;
      case 3:
      case 4:
        if (copy.doc) AddLine(copy, who, true);
        break;
      case 5:
        if (copy.doc) RemoveLine(copy, who, Pick(2) == 0);
        break;
      case 6:
        if (copy.doc) {
          Note(who + " closes");
          OnThreadOf(copy, [&] { copy.doc.reset(); });
        } else {
          Open(c);
        }
        break;
      case 7:
        SetDiskFull(!full_);
        break;
      case 8:
      case 9:
        Tick(100 + Pick(3000));
        break;
      case 10:
        Note("flush");
        FlushEverywhere();
        break;
      case 11:
        RewriteDuringAHold();
        break;
    }
  }

  void Open(size_t c) {
    Copy& copy = copies_[c];
    Note("copy " + std::to_string(c) + " opens " + copy.file_name);
    OnThreadOf(copy, [&] { copy.doc = TXmlFile::CreateFromFile(copy.file_name, true); });
  }

  void AddLine(Copy& copy, const std::string& who, bool later) {
    const std::string line = "l" + std::to_string(next_line_++);
    Note(who + " adds " + line + (later ? " and saves later" : " and saves"));
    OnThreadOf(copy, [&] {
      copy.doc->AddChild(line);
      if (later) {
        copy.doc->SaveLater(1 + Pick(5));
      } else {
        copy.doc->Save("\t");
      }
    });
    added_.insert(line);
  }

  void RemoveLine(Copy& copy, const std::string& who, bool later) {
    OnThreadOf(copy, [&] {
      if (copy.doc->Count() == 0) return;
      TXMLNode* child = copy.doc->GetChild(Pick(copy.doc->Count()));
      const std::string line = child->Tag();
      Note(who + " removes " + line);
      copy.doc->DeleteChildByTag(line);
      removed_.insert(line);
      if (later) {
        copy.doc->SaveLater(1 + Pick(5));
      } else {
        copy.doc->Save("\t");
      }
    });
  }

  void SetDiskFull(bool full) {
    Note(full ? "the disk is full" : "there is room");
    full_ = full;
    if (full) {
      limit_ = std::make_unique<test::FileSizeLimit>(16);
    } else {
      limit_.reset();
    }
  }

  // The program's ticks: the retry timer and each copy's delayed save.
  void Tick(int64_t ms) {
    Note("tick " + std::to_string(ms) + " ms");
    clock_.Advance(static_cast<double>(ms));
    RetryDueSaves();
    for (Copy& copy : copies_) {
      OnThreadOf(copy, [&] {
        if (copy.doc) copy.doc->SaveIfDue(false);
      });
    }
  }

  void FlushEverywhere() {
    task_thread_.Run([] { FlushPendingSaves(); });
    FlushPendingSaves();
  }

  // The main thread holds the folder while a third thread adds a line to
  // the file as a working copy that leaves nothing behind.
  void RewriteDuringAHold() {
    const std::string line = "s" + std::to_string(next_line_++);
    Note("hold; another thread writes " + line);
    HoldSaves((folder_ / "real").string(), {});
    for (int i = Pick(3); i > 0; --i) RandomEditDuringTheHold();
    bool written = false;
    std::thread([&] {
      auto working = TXmlFile::CreateFromFile(file_, true);
      working->KeepsFailedSaves = false;
      working->AddChild(line);
      written = working->Save("\t");
    }).join();
    if (written) added_.insert(line);
    for (int i = Pick(3); i > 0; --i) RandomEditDuringTheHold();
    Note("release");
    ReleaseSaves();
  }

  void RandomEditDuringTheHold() {
    const size_t c = static_cast<size_t>(Pick(static_cast<int>(copies_.size())));
    Copy& copy = copies_[c];
    const std::string who = "copy " + std::to_string(c);
    if (!copy.doc) {
      Open(c);
    } else if (Pick(4) == 0) {
      Note(who + " closes");
      OnThreadOf(copy, [&] { copy.doc.reset(); });
    } else {
      AddLine(copy, who, Pick(2) == 0);
    }
  }

  void Finish() {
    Note("finish: room, flush, close, flush");
    SetDiskFull(false);
    FlushEverywhere();
    for (Copy& copy : copies_) OnThreadOf(copy, [&] { copy.doc.reset(); });
    FlushEverywhere();
  }

  std::string Lost() const {
    std::string held = ReadBytes(file_);
    for (const auto& entry : fs::directory_iterator(folder_ / "real")) {
      if (entry.path().string().ends_with(".unmerged")) held += ReadBytes(entry.path());
    }
    std::string lost;
    for (const std::string& line : added_) {
      if (removed_.count(line) != 0) continue;
      if (held.find("<" + line + " />") == std::string::npos) lost += line + " ";
    }
    if (!FailingSaves().empty()) lost += "(saves still waiting)";
    return lost;
  }

  fs::path folder_;
  std::mt19937 random_;
  std::string file_;
  std::vector<Copy> copies_;
  TaskThread task_thread_;
  ManualClock clock_{45000.0, 100000};
  ScopedClock scoped_clock_{clock_};
  std::unique_ptr<test::FileSizeLimit> limit_;
  bool full_ = false;
  int next_line_ = 0;
  std::set<std::string> added_;
  std::set<std::string> removed_;
  std::string trace_;
};

uint32_t SettingOr(const char* name, uint32_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0'
             ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10))
             : fallback;
}

class SaveSimulationTest : public test::FileTest {};

TEST_F(SaveSimulationTest, NoSavedLineIsLostWhateverTheOrderOfSavesClosesAndFullDisks) {
  const uint32_t first = SettingOr("ORV_SAVE_SIMULATION_FIRST", 1);
  const uint32_t seeds = SettingOr("ORV_SAVE_SIMULATION_SEEDS", 60);
  for (uint32_t seed = first; seed < first + seeds; ++seed) {
    const fs::path folder = folder_ / ("seed" + std::to_string(seed));
    SaveSimulation simulation(folder, seed);
    const std::string lost = simulation.Run(60);
    ASSERT_EQ(lost, "") << "seed " << seed << "\n" << simulation.Trace();
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace orv
