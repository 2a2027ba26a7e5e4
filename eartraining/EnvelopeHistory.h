#pragma once

// The ear trainer's dated training history: the foundation's dated history
// of sync files seen through the trainer's view of it, with the daily
// statistics computed over its lines.

#include <memory>
#include <string>
#include <string_view>

#include "eartraining/DailyStats.h"
#include "eartraining/TrainerHistory.h"
#include "foundation/xml/AppHistory.h"

namespace orv {

class TEnvelopeHistory : public TAppHistory, public TTrainerHistory {
 public:
  // Name is the trainer's tag, Prefix the installation's file-name prefix.
  TEnvelopeHistory(std::string_view name, std::string_view prefix);

  TDailyStats DailyStats{"daily"};

  int GetLineCount() const override;
  std::string GetLine(int index) const override;
  bool AddEntry(std::string_view text, bool notify, bool flushNow) override;
  bool LogActivity(std::string_view name, int seconds, bool flushNow) override;
  std::unique_ptr<TXMLNode> GetActivity(std::string_view name) override;
  void Reload(std::string_view subName) override;
  bool HasFolder() const override;
  bool IsResetRequested() const override;
  bool RequestReset() override;
  bool ApplyReset() override;
  std::string GetString(std::string_view name) override;
  void SetString(std::string_view name, std::string_view value) override;
  TDailyStats* GetDailyStats() override { return &DailyStats; }
};

}  // namespace orv
