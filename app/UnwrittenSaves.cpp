#include "app/UnwrittenSaves.h"

#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "app/ProgramDialogWords.h"
#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "foundation/DebugLog.h"
#include "foundation/xml/XmlFile.h"
#include "platform/Dialogs.h"
#include "shell/DataFolders.h"

namespace orv {

namespace {

// The longest the timer sleeps; the pauses of failing saves never exceed it.
constexpr int64_t kLongestSleepMs = 60000;

std::atomic<int> close_saving = 0;

std::string LogReason(std::error_code why) {
  return why ? why.message() : std::string("reason unknown");
}

}  // namespace

TSaveRetryTimer::TSaveRetryTimer(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::CoarseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] { RetryDue(); });
  // The hook may be called on any thread: the timer is set on its own.
  SetSaveRetryHook([this] {
    QMetaObject::invokeMethod(
        this, [this] { Arm(); }, Qt::QueuedConnection);
  });
}

TSaveRetryTimer::~TSaveRetryTimer() {
  SetSaveRetryHook({});
}

void TSaveRetryTimer::Arm() {
  const int64_t due = NextSaveRetry();
  if (due == 0) {
    timer_.stop();
    return;
  }
  // Just past the due tick, which a try needs to have passed.
  const int wait =
      static_cast<int>(std::clamp<int64_t>(due - GetTickCount64() + 1, 0, kLongestSleepMs));
  if (timer_.isActive() && timer_.remainingTime() <= wait) return;
  timer_.start(wait);
}

void TSaveRetryTimer::RetryDue() {
  RetryDueSaves();
  Arm();
}

TCloseSaving::TCloseSaving() {
  ++close_saving;
}

TCloseSaving::~TCloseSaving() {
  --close_saving;
}

bool IsCloseSaving() {
  return close_saving > 0;
}

std::string UnwrittenSavesQuestion(const std::vector<TFailedSaveNote>& unwritten) {
  // What each button does comes first, in sight with the buttons however
  // long the list of files; they are named as they read.
  std::string question = TranslateFmt(
      "Your latest changes could not be saved. Make room, then choose {1} to try again. {2} "
      "closes the program without these changes. {3} keeps it open.",
      {ProgramButtonWord(AskAnswer::Yes), ProgramButtonWord(AskAnswer::No),
       ProgramButtonWord(AskAnswer::Cancel)});
  question += "\n\n" + Translate("Files not saved:");
  for (const TFailedSaveNote& note : unwritten)
    question += "\n" + FileAsKnown(note.file) + ": " + SaveFailureReason(note.why);
  return question;
}

void LogDroppedSaves(const std::vector<TFailedSaveNote>& unwritten, std::string_view why) {
  for (const TFailedSaveNote& note : unwritten) {
    LogError("Not written, " + std::string(why) + ": the latest changes of " + note.file + " (" +
             LogReason(note.why) + ")");
  }
}

bool MayCloseWithUnwrittenSaves() {
  if (FailingSaves().empty()) return true;
  // One more try first: there may be room by now.
  std::vector<TFailedSaveNote> unwritten = FlushPendingSaves();
  bool dropped = false;
  while (!unwritten.empty()) {
    if (DialogsEnded()) {
      // Given up, so that the tear-down does not try them once more.
      LogDroppedSaves(DropFailingSaves(), "the program was told to end");
      return true;
    }
    LogText("Asking whether to close with " + std::to_string(unwritten.size()) +
            " file(s) not written");
    const AskAnswer answer =
        Ask(UnwrittenSavesQuestion(unwritten), AskButtons::YesNoCancel, MessageKind::Warning);
    if (DialogsEnded()) {
      // A stop signal ended the question: one last try.
      unwritten = FlushPendingSaves();
      continue;
    }
    if (answer == AskAnswer::Yes) {
      unwritten = FlushPendingSaves();
    } else if (answer == AskAnswer::No) {
      // Only what the question named: a save that failed while it was open
      // is tried once more and, failing, asked about.
      LogDroppedSaves(DropFailingSaves(unwritten), "the learner closed without them");
      dropped = true;
      unwritten = FlushPendingSaves();
    } else {
      LogText("The program stays open with changes not written");
      return false;
    }
  }
  LogText(dropped ? "Every change not given up was written at the close"
                  : "Every change was written at the close");
  return true;
}

}  // namespace orv
