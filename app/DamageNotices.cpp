#include "app/DamageNotices.h"

#include <QMetaObject>
#include <filesystem>
#include <vector>

#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/TextHelpers.h"
#include "platform/Notices.h"
#include "shell/DataFolders.h"
#include "shell/ModuleTypes.h"

namespace orv {

std::string ProgressRecordOwner(const std::string& file) {
  if (UsersFolder.empty()) return {};
  // <users>/<key>/history/<course>/<record>/<file>
  const std::filesystem::path relative =
      std::filesystem::path(file).lexically_normal().lexically_relative(
          std::filesystem::path(UsersFolder).lexically_normal());
  const std::vector<std::string> parts(relative.begin(), relative.end());
  if (parts.size() != 5 || parts[0] == ".." || parts[1] != "history") return {};
  const TOrvModuleType course = CodeToModuleType(UpperCaseAscii(parts[2]));
  return IsCourseModule(course) ? ModuleTypeToTitle(course) : std::string();
}

TDamageNotices::TDamageNotices(QObject* parent) : QObject(parent) {
  // Documents may be opened on other threads (the folder sync): the note
  // reaches this object on its own thread, and not at all once it is gone.
  SetDamagedFileHook([this](const TDamagedFileNote& note) {
    QMetaObject::invokeMethod(
        this, [this, note] { Add(note); }, Qt::QueuedConnection);
  });
}

TDamageNotices::~TDamageNotices() {
  SetDamagedFileHook({});
}

void TDamageNotices::StartShowing() {
  showing_ = true;
  ShowPending();
}

std::string TDamageNotices::NoticeText(const std::vector<TDamagedFileNote>& notes) {
  std::string text;
  for (TDamagedFileNote note : notes) {
    if (!text.empty()) text += "\n\n";
    // The copy by its path in the data folder; the earlier ones lie beside it.
    note.copy = FileAsKnown(note.copy);
    for (std::string& copy : note.earlier) copy = ExtractFileNameW(copy);
    // A progress record by its course, whoever met it: the sync or the page.
    const std::string record_of = ProgressRecordOwner(note.file);
    if (!record_of.empty()) {
      text += TranslateFmt(
          "The progress record of {1} was damaged. What could be read was kept; the damaged file "
          "was saved as {2}.",
          {record_of, note.copy});
    } else if (note.synced) {
      text += TranslateFmt(
          "The synchronised document {1} was damaged. What could be read was kept; the damaged "
          "file was saved as {2}.",
          {ExtractFileNameW(note.file), note.copy});
    } else if (note.translation) {
      text += TranslateFmt(
          "Your translation file {1} was damaged. What could be read was kept; the damaged file "
          "was saved as {2}.",
          {ExtractFileNameW(note.file), note.copy});
    } else if (note.kind_unknown) {
      text += TranslateFmt(
          "The file {1} was damaged. What could be read was kept; the damaged file was saved as "
          "{2}.",
          {ExtractFileNameW(note.file), note.copy});
    } else if (note.owner.empty()) {
      text += TranslateFmt(
          "The settings file {1} was damaged. What could be read was kept; the damaged file was "
          "saved as {2}.",
          {ExtractFileNameW(note.file), note.copy});
    } else {
      text += TranslateFmt(
          "The progress record of {1} was damaged. What could be read was kept; the damaged file "
          "was saved as {2}.",
          {Translate(note.owner), note.copy});
    }
    if (!note.earlier.empty()) {
      std::string copies;
      for (const std::string& copy : note.earlier) copies += (copies.empty() ? "" : ", ") + copy;
      text += " " + TranslateFmt("Copies of its earlier damage are kept as {1}.", {copies});
    }
  }
  return text;
}

void TDamageNotices::Add(const TDamagedFileNote& note) {
  if (!told_.insert(note.file).second) return;
  pending_.push_back(note);
  if (showing_) ShowPending();
}

void TDamageNotices::ShowPending() {
  if (pending_.empty()) return;
  const std::vector<TDamagedFileNote> notes = std::move(pending_);
  pending_.clear();
  LogText("Told the learner about " + std::to_string(notes.size()) + " damaged file(s)");
  ShowNotice(NoticeText(notes), MessageKind::Warning);
}

}  // namespace orv
