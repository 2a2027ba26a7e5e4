/*
 * Passes the trainers' requests on to the borrowed administrator while it lives, and sends page
 * and dialog requests to free functions of the shell and the platform.
 */
#include "eartraining/pages/CourseTrainerAdmin.h"

#include "platform/Dialogs.h"
#include "shell/PageHead.h"
#include "shell/admin/BookPages.h"

namespace orv {

TXmlDataFile* TCourseTrainerAdmin::GetDataFile() {
  // The QPointer turns null when the administrator is destroyed, so it is tested at each call.
  return admin_ ? admin_->GetDataFile() : nullptr;
}

std::string TCourseTrainerAdmin::GetCourseCode() {
  return admin_ ? admin_->GetCourseCode() : std::string();
}

int64_t TCourseTrainerAdmin::GetChannelVolume(int channel) {
  return admin_ ? admin_->GetChannelVolume(channel) : 0;
}

std::string TCourseTrainerAdmin::HtmlPageHead() {
  // The leading :: is needed: the plain name would find this method instead.
  return ::orv::HtmlPageHead("");
}

void TCourseTrainerAdmin::RenderPageState(const std::string& book, const std::string& page,
                                          std::vector<std::string>& lines, int flags) {
  RenderPageStateLines(book, page, lines, flags);
}

bool TCourseTrainerAdmin::ConfirmYesNo(const std::string& question) {
  return AskYesNo(question);
}

}  // namespace orv
