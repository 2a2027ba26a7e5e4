// The trainer's own history: edge lines written through one trainer into
// the sync files of the user's history folder and read back by another.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "eartraining/Edge.h"
#include "eartraining/Edges.h"
#include "eartraining/EnvelopeHistory.h"
#include "foundation/Clock.h"
#include "foundation/xml/AppHistory.h"
#include "foundation/xml/XmlFile.h"
#include "tests/eartraining/support/EarTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace orv::test {
namespace {

// The user's history folder and client id as the test sets them, put back
// however the test ends.
struct ScopedHistoryHooks {
  // The lambdas capture their own copies of both strings, so the hooks stay valid after the
  // constructor's arguments are gone.
  ScopedHistoryHooks(std::string folder, std::string client) {
    SetUserHistoryFolderHook([folder] { return folder; });
    SetClientIdTextHook([client] { return client; });
  }
  ~ScopedHistoryHooks() {
    SetClientIdTextHook({});
    SetUserHistoryFolderHook(nullptr);
  }
  // A copy would clear the hooks in its own destructor while the first object still relied on
  // them.
  ScopedHistoryHooks(const ScopedHistoryHooks&) = delete;
  ScopedHistoryHooks& operator=(const ScopedHistoryHooks&) = delete;
};

TEST(TrainerHistoryFiles, EdgeLinesAreFoundAgainByTheNextTrainer) {
  ManualClock clock{46000.5, 5000};
  ScopedClock scoped{clock};
  const std::filesystem::path root = TestHome() / "trainer_history" / "users" / "anna";
  // Files left by an earlier run would upset the counts of one file and four lines below.
  std::filesystem::remove_all(root);
  ForgetWholeTexts();  // a run of its own: the program never saw the folder
  const ScopedHistoryHooks hooks(root.string() + "/", "4711");

  // Declared outside the block so that the key outlives the first exercise, which ends with the
  // block.
  std::string key;
  {
    auto exercise = MakeExercise(ChainedLines(1, 3), nullptr, "ear_lines");
    auto* history = dynamic_cast<TEnvelopeHistory*>(exercise->History);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->Kind, 3);
    EXPECT_EQ(history->Name, "ear_lines");
    TEdge* edge = exercise->GetEdges()->GetEdge(0);
    key = edge->GetEdgeKey();
    // The answer is the last character of the entry, which is where the read-back below looks for
    // it.
    for (const char* answer : {"Y", "X", "Y"}) {
      EXPECT_TRUE(history->AddEntry("E" + key + answer, false, true));
      clock.Advance(1000);
    }
    // The state change writes a line of its own, so three answers and one state make four.
    edge->SetState("pass");
    EXPECT_EQ(history->GetLineCount(), 4);
  }

  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(root / "ear" / "ear_lines"))
    files.push_back(entry.path().filename().string());
  ASSERT_EQ(files.size(), 1u);
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  EXPECT_EQ(files[0].rfind("C4711_", 0), 0u) << files[0];
  EXPECT_TRUE(files[0].ends_with(".sync")) << files[0];

  auto again = MakeExercise(ChainedLines(1, 3), nullptr, "ear_lines");
  TTrainerHistory* history = again->History;
  ASSERT_NE(history, nullptr);
  ASSERT_EQ(history->GetLineCount(), 4);
  std::vector<std::string> results;
  for (int i = 0; i < history->GetLineCount(); ++i) {
    const std::string line = history->GetLine(i);
    EXPECT_EQ(history->GetLineField(line, 'E'), key) << line;
    EXPECT_GT(history->GetLineDate(line), 0) << line;
    const std::string status = history->GetLineField(line, 'S');
    // A state line carries its value in field S. An answer line has none, so its last character
    // counts, which gives Y, X, Y and then pass.
    results.push_back(status.empty() ? line.substr(line.size() - 1) : status);
  }
  EXPECT_EQ(results, (std::vector<std::string>{"Y", "X", "Y", "pass"}));
  EXPECT_EQ(history->GetString("status_" + key), "pass");
  // Index 4 is one past the last of the four lines and yields an empty text.
  EXPECT_EQ(history->GetLine(4), "");
}

}  // namespace
}  // namespace orv::test
