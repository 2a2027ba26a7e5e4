// The application administrator's course list, course info block, course
// notifications and online count.

#include <QPointer>
#include <QWidget>
#include <algorithm>

#include "app/MainForm.h"
#include "app/admin/OrvAdmin.h"
#include "drawing/DrawGrid.h"
#include "drawing/MasterVolume.h"
#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "foundation/Resources.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextHelpers.h"
#include "foundation/UiWords.h"
#include "platform/Dialogs.h"
#include "shell/Frame.h"
#include "shell/ItemGrid.h"
#include "shell/ModuleTypes.h"
#include "shell/Modules.h"
#include "shell/Tabs.h"
#include "shell/admin/BookPages.h"

#include "app/home/OrvHome.h"
#include "online/OrvApi.h"
#include "online/pages/SyncProgress.h"
#include "shell/admin/OrvAppAdmin.h"

namespace orv {

namespace {

// Pairs each known module with its page in a course book from the resources to build the user's
// course list, and renders a course's info block from its title and stored tab times. It also
// passes owner changes and the closing save to the course administrators found in the parent's
// object tree, and counts running online work so that tabs and home menu stay blocked meanwhile.
// StartCourses has to run before BuildCourseList and FillTrainers, which use its objects
// unchecked.
constexpr const char* kCourseBookResource = "all_courses.pxml";
constexpr std::string_view kAboutPrefix = "about_";
constexpr size_t kAboutCodeLength = 10;
// Times before this day (2009) are no stored times.
constexpr double kFirstStoredDay = 40000;

// The course administrators below root, depth first, children in order.
void CollectCourseAdmins(QObject* root, std::vector<QPointer<TOrvAppAdmin>>& admins) {
  // The walk also descends into an administrator it has found, so nested ones follow their parent.
  // Each QPointer turns null once its object is destroyed.
  for (QObject* child : root->children()) {
    if (auto* admin = qobject_cast<TOrvAppAdmin*>(child)) admins.emplace_back(admin);
    CollectCourseAdmins(child, admins);
  }
}

// Level counts every widget passed, not just frames, so a frame below two plain widgets is
// indented by 6 spaces even if no frame encloses it.
void DumpFrames(const QWidget* widget, int level, std::string& text) {
  for (const QObject* child : widget->children()) {
    const auto* control = qobject_cast<const QWidget*>(child);
    if (control == nullptr) continue;
    if (dynamic_cast<const TOrvFrame*>(control) != nullptr) {
      text += std::string(static_cast<size_t>(level) * 3, ' ') +
              control->objectName().toStdString() + " [" + FrameClassName(control) + "]" +
              (control->isVisible() ? " Yes" : "") + "\n";
    }
    DumpFrames(control, level + 1, text);
  }
}

}  // namespace

// ---- TOrvUserCourse(s) ----

std::string TOrvUserCourse::GetTitle() const {
  // A course not yet bound to a book page, or bound to one without text, shows its tag instead.
  const std::string title = Book != nullptr && Page != nullptr ? Book->GetItemText(Page) : "";
  return title.empty() ? Tag() : title;
}

// Only direct children of the list become courses; deeper nodes such as "orv2" stay plain. The
// casts in GetCourse and BuildCourseList depend on this.
std::unique_ptr<TXMLNode> TOrvUserCourses::CreateChildNode(std::string_view tag, TXMLNode* parent) {
  if (parent == this) return std::make_unique<TOrvUserCourse>(tag);
  return TXMLNode::CreateChildNode(tag, parent);
}

TOrvUserCourse* TOrvUserCourses::GetCourse(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return dynamic_cast<TOrvUserCourse*>(GetChild(index));
}

// ---- course book and list ----

void TOrvAdmin::StartCourses() {
  courses_ = std::make_unique<TOrvUserCourses>();
  trainers_ = std::make_unique<TXMLNode>("trainers");
  course_book_ = std::make_unique<TAppPXML>("x");
  if (Resources != nullptr) course_book_->SetSource(Resources->GetText(kCourseBookResource));
}

TXMLNode* TOrvAdmin::FindUserCourse(const std::string& code) const {
  return courses_ != nullptr ? courses_->FindNode(code, false) : nullptr;
}

void TOrvAdmin::StopCourses() {
  // The tab entries outlive the list until the user's documents close.
  for (int i = 0; i < GetTabCount(); ++i) {
    // Cleared before the reset below destroys the nodes, or the surviving tab entries would point
    // at freed memory.
    if (TTabInfo* tab_info = GetTabInfo(i)) tab_info->CourseNode = nullptr;
  }
  courses_.reset();
}

void TOrvAdmin::BuildCourseList() {
  // Rebuilding discards the previous nodes, so a course pointer fetched earlier must not be used
  // afterwards.
  courses_->Clear();
  TXMLNode* pages = course_book_->GetPagesNode();
  for (const TOrvModuleType type : ModuleList()) {
    const std::string code = ModuleTypeToCode(type);
    auto* course = dynamic_cast<TOrvUserCourse*>(courses_->AddChild(code));
    if (course == nullptr) continue;
    if (ModuleInVersion2(type) > 1) course->AddChildWithText("orv2", "1");
    if (ModuleInVersion3(type) > 1) course->AddChildWithText("orv3", "1");
    const TXMLNode* page = nullptr;
    for (const TXMLNode* item : *pages) {
      // The first page with a matching id wins; later duplicates are ignored.
      if (item->GetAttr("id") == code) {
        page = item;
        break;
      }
    }
    if (page != nullptr) {
      // Both pointers are borrowed from course_book_, which GetTitle reads later, so the book has
      // to outlive the bound courses.
      course->Book = course_book_.get();
      course->Page = page;
      continue;
    }
    // The node was added before its page was looked up, so a module without one is taken out
    // again. The course pointer is dead from here on.
    course->DeleteSelf();
    if (IsDeveloperMode())
      ShowMessage("Cannot find course " + code + " in PXML.Pages:\r\n" + pages->FormatXml("  "));
  }
}

void TOrvAdmin::FillTrainers() {
  trainers_->Clear();
  for (const TOrvModuleType type : {orvSAR, orvTEJ, orvTEST})
    trainers_->AddChild(ModuleTypeToCode(type))->AddChildWithText("title", ModuleTypeToTitle(type));
}

// ---- course info ----

void TOrvAdmin::WriteCourseInfoHtml(const std::string& code, std::vector<std::string>& lines) {
  // A time of 39999 gives a dash, while 40000 or more gives a relative day text.
  const auto day = [this](const std::string& name) -> std::string {
    const double time = GetTabTime(name);
    return time < kFirstStoredDay ? "&ndash;" : RelativeDayText(time);
  };
  lines.push_back("<p>" + Translate("Version:") + " 3.0");
  lines.push_back("<p>" + Translate("Last opened:") + " " + day(code));
  lines.push_back("<p>" + Translate("Last sync:") + " " + day("sync"));
  lines.push_back("<p>" + TranslateFmt("Double-click the course title in the list or <a href="
                                       "\"orv:open_tab={1}\">click here to open {2}</a>",
                                       {HtmlEscape(code), HtmlEscape(CourseTitleOf(code))}));
}

// Looks in the list first, then falls back to the built-in module title, and finally returns the
// code itself when it names no course module.
std::string TOrvAdmin::CourseTitleOf(const std::string& code) const {
  if (courses_ != nullptr) {
    for (int i = 0; i < courses_->Count(); ++i) {
      const TOrvUserCourse* course = courses_->GetCourse(i);
      if (course != nullptr && course->Tag() == code) return course->GetTitle();
    }
  }
  const TOrvModuleType type = CodeToModuleType(code);
  return IsCourseModule(type) ? ModuleTypeToTitle(type) : code;
}

std::string TOrvAdmin::ResolveAboutTag(const std::string& name) {
  if (std::string language = ResolveLanguageTag(name); !language.empty()) return language;
  if (name.compare(0, kAboutPrefix.size(), kAboutPrefix) == 0) {
    // The first underscore ends the prefix, so "about_tej" yields "TEJ"; anything past ten
    // characters is cut off.
    const std::string code =
        UpperCaseAscii(std::string_view(name).substr(name.find('_') + 1, kAboutCodeLength));
    std::vector<std::string> lines;
    WriteCourseInfoHtml(code, lines);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
  return IsDeveloperMode() ? "Unresolved: " + HtmlEscape(name) : " ";
}

// ---- notifications ----

void TOrvAdmin::AddVolumeListener(const std::string& name, std::function<void(QObject*)> handler) {
  // Without the button the handler is dropped, so listeners have to register after the button
  // exists.
  if (MasterVolumeButton) MasterVolumeButton->RegisterNotify(name, std::move(handler));
}

void TOrvAdmin::NotifyCourseAdmins() {
  QObject* owner = parent();
  if (owner == nullptr) return;
  // Collected first: a notified page may rebuild its part of the tree.
  std::vector<QPointer<TOrvAppAdmin>> admins;
  CollectCourseAdmins(owner, admins);
  for (const QPointer<TOrvAppAdmin>& admin : admins)
    if (admin) admin->NotifyOwnerChanged();
}

void TOrvAdmin::SaveForClose() {
  // The application's own data is saved before the course administrators save theirs.
  SaveAll();
  QObject* owner = parent();
  if (owner == nullptr) return;
  std::vector<QPointer<TOrvAppAdmin>> admins;
  CollectCourseAdmins(owner, admins);
  for (const QPointer<TOrvAppAdmin>& admin : admins)
    if (admin) admin->AutoSave(true);
}

void TOrvAdmin::RelayAdminNotify() {
  NotifyCourseAdmins();
}

std::string TOrvAdmin::DumpComponentTree() {
  std::string text;
  // Only frames below the form are listed, not the form itself; a parent that is no widget gives
  // an empty text.
  if (auto* form = qobject_cast<QWidget*>(parent())) DumpFrames(form, 0, text);
  ShowMessage(text);
  return text;
}

std::string TOrvAdmin::GetFolderHash() const {
  return GetMachineId(GetExeFolder());
}

// ---- online count ----

bool TOrvAdmin::SetOnlineBusy(int delta) {
  // DoSync raises this to 1 and its online call to 2; ending the call returns it to 1, and EndSync
  // to 0. A surplus lowering stops at 0.
  online_busy_ = std::max(0, online_busy_ + delta);
  const bool busy = online_busy_ > 0;
  // Names the stage reached when a standard exception is logged. The count has already changed by
  // then, so callers' raise and lower pairs still balance.
  int step = 1;
  try {
    if (busy) {
      if (OrvTabs != nullptr) OrvTabs->SetEnabled(false);
      step = 2;
      // The sync progress page covers the window; the strip stays hidden
      // while it exists.
      if (OrvTabs != nullptr) OrvTabs->SetVisible(SyncProgressPage == nullptr);
      step = 3;
      if (auto* home = dynamic_cast<TOrvHome*>(HomeModule); home && home->MenuGrid())
        home->MenuGrid()->setEnabled(false);
    } else {
      step = 4;
      // Runs only once the count is back at 0; lowering it from 2 to 1 takes the busy branch
      // again.
      ShowTabModule(0);
      step = 5;
      if (OrvTabs != nullptr) OrvTabs->SetVisible(true);
      step = 6;
      if (OrvTabs != nullptr) OrvTabs->SetEnabled(true);
      step = 7;
      if (auto* home = dynamic_cast<TOrvHome*>(HomeModule); home && home->MenuGrid())
        home->MenuGrid()->setEnabled(true);
      step = 8;
    }
  } catch (const std::exception& error) {
    LogException("OnlineBusy." + std::to_string(step) + " " + error.what());
  }
  return busy;
}

// Each call needs one EndOnlineCall, which DoSync ensures with a scope guard. The running flag is
// no counter, so a nested pair would clear it too early.
void TOrvAdmin::BeginOnlineCall() {
  ChangeAdminBusy(+1);
  SetOnlineBusy(+1);
  sync_running_ = true;
}

void TOrvAdmin::EndOnlineCall() {
  sync_running_ = false;
  SetOnlineBusy(-1);
  ChangeAdminBusy(-1);
}

bool TOrvAdmin::IsOnlineWorkRunning() const {
  return sync_running_ || logs_sending_ || (api_ != nullptr && api_->IsSending());
}

void TOrvAdmin::CancelOnlineWork() {
  // Sync, log sending and service requests are separate kinds of work, as in IsOnlineWorkRunning,
  // so each is told to stop in its own way.
  if (api_ != nullptr && api_->IsSending()) api_->Cancel();
  if (SyncProgressPage != nullptr) SyncProgressPage->CancelRun();
  logs_cancel_ = true;
}

}  // namespace orv
