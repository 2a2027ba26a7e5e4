#pragma once

// The ear course's administrator: the selected sub-course, the question and
// answer volumes and the note/chord balance, the channel volumes the
// exercises play with, the course's "bolu:" links and its 100 ms tick.

#include <QObject>
#include <cstdint>
#include <string>

#include "eartraining/TrainerAdmin.h"
#include "shell/admin/OrvAppAdmin.h"

namespace orv {

class TEnvelopeTrainer;
class TXMLNode;

// Sub-courses by index; their names are stored in "active_module".
enum : int {
  kBoluNone = 0,
  kBoluCourse = 1,
  kBoluIntervals = 2,
  kBoluLines = 3,
  kBoluScales = 4,
  kBoluChords = 5,
  kBoluNoc = 6,
  kBoluYesNo = 7,
};

// The balance notification (the channel kinds asked of GetChannelVolume are
// the trainers', TrainerAdmin.h).
inline constexpr int64_t kBoluBalanceChanged = 2127;
inline constexpr int64_t kBoluBalanceValue = 1103;

class TboluAdmin : public TOrvAppAdmin {
  Q_OBJECT

 public:
  explicit TboluAdmin(QObject* owner);
  ~TboluAdmin() override;

  // The trainer of the selected sub-course (set by the module; not owned).
  TEnvelopeTrainer* Trainer = nullptr;

  static const char* SubCourseName(int index);

  int GetActiveModule();
  void SetActiveModule(int index);
  int GetQuestionVolume();
  int GetAnswerVolume();
  int GetChordBalance();
  void SetQuestionVolume(int percent);
  void SetAnswerVolume(int percent);
  void SetChordBalance(int balance);
  // The settings node of the drill controller (made when missing).
  TXMLNode* GetDrillControllerNode();

  int64_t GetChannelVolume(int channel) override;
  void InitAdmin() override;
  void DoneAdmin() override;
  void TimerTick(QObject* sender) override;
  bool HasTimedWork() override;
  bool TryOwnLink(const std::string& link, bool def) override;
  bool Start() override;
  bool Stop() override;
  bool IsRunning() const override;
  bool GoBack() override;
  std::string ResolvePageTag(const std::string& tag) override;
  void BuildPage(std::vector<std::string>& lines) override;
  using TAppAdmin::BuildPage;

 private:
  TXMLNode* Settings();
  int GetClamped(const char* key, int def, int low, int high);
  void StoreLater(const char* key, int value);
};

// The ear course's administrator while it exists; nil otherwise.
extern TboluAdmin* BoluAdmin;

// The administrator, made on Owner when none exists.
TboluAdmin* GetBoluAdmin(QObject* owner);

}  // namespace orv
