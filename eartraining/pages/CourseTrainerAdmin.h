#pragma once

// The trainers' view of a course administrator: its local data document,
// course code and channel volumes, the shell's page head and page books, and
// the program's Yes/No dialog. Borrows the administrator; once it is gone
// the trainers see no document, no course and silent channels.

#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

#include "eartraining/TrainerAdmin.h"
#include "shell/admin/AppAdmin.h"

namespace orv {

class TCourseTrainerAdmin : public TTrainerAdmin {
 public:
  explicit TCourseTrainerAdmin(TAppAdmin* admin) : admin_(admin) {}

  TXmlDataFile* GetDataFile() override;
  std::string GetCourseCode() override;
  int64_t GetChannelVolume(int channel) override;
  std::string HtmlPageHead() override;
  void RenderPageState(const std::string& book, const std::string& page,
                       std::vector<std::string>& lines, int flags) override;
  bool ConfirmYesNo(const std::string& question) override;

 private:
  QPointer<TAppAdmin> admin_;
};

}  // namespace orv
