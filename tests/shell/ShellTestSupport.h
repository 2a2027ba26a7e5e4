#pragma once

// Helpers of the page-framework tests: a catalogue with a course book, the
// main window of a test and a course administrator over numbered pages.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/OrvSettings.h"
#include "foundation/AppStrings.h"
#include "foundation/Files.h"
#include "foundation/xml/TranslationFile.h"
#include "foundation/xml/XmlFile.h"
#include "foundation/xml/XmlNode.h"
#include "platform/html/HtmlView.h"
#include "shell/DataFolders.h"
#include "shell/FrameAdmin.h"
#include "shell/MainFormRef.h"
#include "shell/Modules.h"
#include "tests/support/TestEnvironment.h"

namespace orv::test {

// Without a main window the logins give the "Home" tab a plain module. It goes
// with the administrator, so that the next window makes its own home page.
inline void ReleaseHomeModule() {
  if (HomeModule == nullptr) return;
  HomeModule->ReleaseFrame();
  HomeModule = nullptr;
}

// A module class registered under a code for one test; the code has no class
// again when it ends.
class ModuleClassScope {
 public:
  ModuleClassScope(std::string code, TModuleCreator creator) : code_(std::move(code)) {
    RegisterModuleClass(code_, std::move(creator));
  }
  ~ModuleClassScope() { RegisterModuleClass(code_, {}); }
  ModuleClassScope(const ModuleClassScope&) = delete;
  ModuleClassScope& operator=(const ModuleClassScope&) = delete;

 private:
  std::string code_;
};

// A catalogue of English and German for one test, freed when it ends.
class CatalogueScope {
 public:
  CatalogueScope() { strings = InitAppStrings(nullptr, {}, "", "en,de", 0); }
  ~CatalogueScope() {
    strings->FUserTranslations = nullptr;
    FreeAppStrings();
  }
  CatalogueScope(const CatalogueScope&) = delete;
  CatalogueScope& operator=(const CatalogueScope&) = delete;

  // Switches to German, with these German texts of English ones.
  void TranslateToGerman(const std::vector<std::pair<std::string, std::string>>& texts) {
    for (const auto& [english, german] : texts) {
      TTranslationString* entry = german_.FindEntry(english, true);
      entry->SetText(german);
      entry->SetOk(3);
    }
    strings->FUserTranslations = german_.GetTranslationsNode();
    SetLanguage("deu");
  }

  TAppStrings* strings;

 private:
  TTranslationFile german_{"t"};
};

// A small course book: pages with titles and option letters; each page says
// "text of <title>".
struct Book {
  std::vector<std::pair<std::string, std::string>> pages;  // title, options

  // Adds the book to the catalogue as the page book of a course.
  void Install(const CatalogueScope& catalogue, const std::string& course) const {
    std::string xml = "<" + course + " content=\"pages\"><pages>";
    std::string texts;
    for (size_t i = 0; i < pages.size(); ++i) {
      const std::string title = std::to_string(100 + 2 * i);
      const std::string text = std::to_string(101 + 2 * i);
      const std::string& options = pages[i].second;
      xml += "<page" + std::to_string(i) + " t=\"" + title + "\"" +
             (options.empty() ? "" : " o=\"" + options + "\"") + "><ps><p t=\"" + text +
             "\"/></ps></page" + std::to_string(i) + ">";
      texts += "<s" + title + ">" + pages[i].first + "</s" + title + "><s" + text + ">text of " +
               pages[i].first + "</s" + text + ">";
    }
    xml += "</pages><strings><eng>" + texts + "</eng></strings></" + course + ">";
    catalogue.strings->AddTable(TXMLNode::CreateFromXml(xml));
  }
};

// Makes a widget the application's main window until the scope ends.
class ScopedMainForm {
 public:
  explicit ScopedMainForm(QWidget* form) : saved_(ApplicationMainForm()) {
    SetApplicationMainForm(form);
  }
  ~ScopedMainForm() { SetApplicationMainForm(saved_); }
  ScopedMainForm(const ScopedMainForm&) = delete;
  ScopedMainForm& operator=(const ScopedMainForm&) = delete;

 private:
  QWidget* saved_;
};

// The data folder of an installed program under the test's home, without
// users and without machine settings.
// A fresh data folder of a learner who chose the interface language before,
// so that no page asks for it first; with FirstStart, of a first start.
inline void UseFreshDataFolder(bool first_start = false) {
  // A new program: it knows no file's last whole text yet.
  ForgetWholeTexts();
  ChooseDataFolder((TestHome() / "usr/lib/orv3/orv3").string());
  std::filesystem::remove_all(UsersFolder);
  DeleteFileIfExists(DataFolder + "config.xml");
  if (first_start) return;
  TOrvDataLocal config(DataFolder + "config.xml");
  config.FindNode("options", true)->FindNode("language", true)->SetText("eng");
  config.Save("\t");
}

// Runs every event that is due now, twice (posted events can post again).
inline void RunLoopTurns(int turns = 2) {
  for (int i = 0; i < turns; ++i) QCoreApplication::processEvents();
}

// Lets events arrive until Done holds; answers Done. The limit only keeps a
// hung run (a reply that never comes) from stalling the test.
inline bool RunLoopUntil(const std::function<bool()>& done, int limit_ms = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A course of numbered pages; page p shows "Page p" and many lines.
class FakeAdmin : public TFrameAdmin {
 public:
  using TFrameAdmin::TFrameAdmin;

  int page = 0;
  std::set<int> headings;
  std::vector<std::string> links;  // links handled
  std::string handled_scheme = "adm";

  void BuildPage(std::vector<std::string>& lines) override {
    lines.push_back("<h1>Page " + std::to_string(page) + "</h1>");
    for (int i = 0; i < 80; ++i) lines.push_back("<p>line " + std::to_string(i) + "</p>");
  }
  bool HandleLink(const std::string& link) override {
    if (link.rfind(handled_scheme + ":", 0) != 0) return false;
    links.push_back(link);
    return true;
  }
  std::string CourseCode() const override { return "fake"; }
  int GetCoursePage() const override { return page; }
  void SetCoursePage(int index) override { page = index; }
  bool IsHeadingPage(int index) const override { return headings.count(index) != 0; }
};

// Whether Text, in the page after the first Anchor (from the start when
// empty), draws ink: the page is drawn once as it is and once with the text
// hidden in place, which keeps the layout.
inline bool TextHasInk(HtmlView* view, const std::string& text, const std::string& anchor = "") {
  const std::string source = view->DocumentSource();
  const size_t from = anchor.empty() ? 0 : source.find(anchor);
  if (from == std::string::npos) return false;
  const size_t at = source.find(text, from + anchor.size());
  if (at == std::string::npos) return false;
  const QImage shown = view->grab().toImage();
  std::string hidden = source;
  hidden.replace(at, text.size(), "<span style=\"visibility:hidden\">" + text + "</span>");
  view->LoadFromString(hidden);
  const QImage without = view->grab().toImage();
  view->LoadFromString(source);
  return shown != without;
}

}  // namespace orv::test
