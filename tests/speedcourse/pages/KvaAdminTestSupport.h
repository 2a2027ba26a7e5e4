#pragma once

// A speed-course administrator on a recording owner frame and the recording
// synthesiser, with a manual clock and the user's folders in a fresh temp
// folder (history folder and client id hooks set; put back afterwards).

#include <gtest/gtest.h>

#include <QPointer>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/xml/AppHistory.h"
#include "foundation/xml/XmlNode.h"
#include "shell/Frame.h"
#include "sound/SpeedCurve.h"
#include "speedcourse/KvaDrills.h"
#include "speedcourse/KvaProfile.h"
#include "speedcourse/KvaTune.h"
#include "speedcourse/pages/KvaAdmin.h"
#include "tests/foundation/xml/file_test_support.h"
#include "tests/support/FakeShellAdmin.h"
#include "tests/support/RecordingSynth.h"

namespace orv::test {

// Records the administrator's notifications (value 1101) by code.
class TRecordingOwner : public TOrvFrame {
 public:
  using TOrvFrame::TOrvFrame;
  std::vector<int64_t> codes;
  int64_t Notify(QObject*, int64_t value, int64_t code) override {
    if (value == 1101) codes.push_back(code);
    return 0;
  }
  bool Received(int64_t code) const {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  }
};

class KvaAdminTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    shell_admin_ = std::make_unique<test::FakeShellAdmin>();
    shell_admin_->user_folder = Path("user/");
    const std::string history = Path("history/");
    SetUserHistoryFolderHook([history] { return history; });
    SetClientIdTextHook([] { return std::string("17"); });
    CreateAdmin();
  }

  void TearDown() override {
    DestroyAdmin();
    SetClientIdTextHook({});
    SetUserHistoryFolderHook({});
    shell_admin_.reset();
  }

  void CreateAdmin() {
    owner = new TRecordingOwner(nullptr);
    admin = TAppAdmin::MakeAdmin<TkvaAdmin>(owner, &synth);
  }

  void DestroyAdmin() {
    delete owner;
    owner = nullptr;
    admin = nullptr;
  }

  std::string LocalFile() const { return admin->GetDataFile()->FileName; }
  std::string SyncedFile() const { return admin->SyncData->FileName; }
  std::string Disk(const std::string& file) const { return ReadBytes(file); }
  // The synced settings as written, each value without the stamp of when it
  // was chosen.
  std::string SyncedDisk() const {
    static const std::regex stamp(R"re( tm="[0-9]{14}")re");
    return std::regex_replace(Disk(SyncedFile()), stamp, "");
  }

  // Chooses a drill in the drills view and forgets the notifications so far.
  void ChooseDrill(int id, const std::string& title = "Drill") {
    admin->SetActiveView(kvaViewDrills);
    ASSERT_TRUE(admin->HandleLink("kva:drills.Drill:" + std::to_string(id) + ";" + title));
    owner->codes.clear();
  }

  // Lets the stream run for up to Ticks while the player plays.
  void PlayFor(std::uint32_t ticks) {
    const std::uint32_t from = synth.StreamTick;
    for (std::uint32_t tick = from; tick < from + ticks && admin->Player->IsPlaying(); tick += 24) {
      synth.StreamTick = tick;
      synth.DeliverMarkersUpTo(tick);
    }
  }

  // The passes queued since event From ("loop=" markers).
  int PassesSince(size_t from) const {
    int passes = 0;
    for (size_t i = from; i < synth.Events.size(); ++i)
      if (synth.Events[i].kind == "marker" &&
          synth.Events[i].text.find(":loop=") != std::string::npos)
        ++passes;
    return passes;
  }

  // Every queued note-on of the phrase channel.
  std::vector<int> PhraseKeys() const {
    std::vector<int> keys;
    for (const TRecordedEvent& e : synth.OfKind("note"))
      if (e.channel == TKvaPlayer::kNoteChannel && e.value > 0) keys.push_back(e.key);
    return keys;
  }

  ManualClock clock{45000.5, 1000};
  ScopedClock scoped_clock{clock};
  TRecordingSynth synth;
  TRecordingOwner* owner = nullptr;
  TkvaAdmin* admin = nullptr;

 private:
  std::unique_ptr<test::FakeShellAdmin> shell_admin_;
};

}  // namespace orv::test
