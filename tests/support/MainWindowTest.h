#pragma once

// The real main window on the offscreen platform, started the way the program
// starts it: shown, its start-up timer stopped and ticked by hand. For test
// programs that link the application's shell.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <filesystem>
#include <memory>
#include <string>

#include "app/MainForm.h"
#include "app/admin/OrvAdmin.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/XmlFile.h"
#include "platform/CommandEvent.h"

namespace orv::test {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetStartFlags(); }
  void TearDown() override { CloseWindow(); }

  // Makes the window, shows it (at width x height, else as it places itself)
  // and runs it through start-up; the commands it posted are handled.
  void StartWindow(int width = 0, int height = 0) {
    form_ = std::make_unique<Tfm_orv>();
    if (width > 0) {
      form_->setWindowState(Qt::WindowNoState);
      form_->resize(width, height);
    }
    form_->show();
    form_->Timer1->SetEnabled(false);
    for (int i = 0; i < 10; ++i) form_->Timer1->Fire();
    form_->Timer1->SetEnabled(false);
    QCoreApplication::sendPostedEvents(form_.get(), CommandEvent::EventType());
    Turns(10);
  }
  // Closes the window as the learner does; the next one starts afresh.
  void CloseWindow() {
    if (form_) form_->close();
    form_.reset();
    ResetStartFlags();
    // The program ends: what it knew of its files goes with it.
    ForgetWholeTexts();
  }
  // A new window over the same data folder.
  void RestartWindow(int width = 0, int height = 0) {
    CloseWindow();
    StartWindow(width, height);
  }

  // Runs every event that is due now, n times (posted events can post again).
  static void Turns(int n) {
    for (int i = 0; i < n; ++i) QCoreApplication::processEvents();
  }

#ifdef ORV_TEST_OUTPUT_DIR
  // What the window shows, as "<name>.png" in the test-output folder.
  void Shot(const std::string& name) {
    Turns(4);
    std::filesystem::create_directories(ORV_TEST_OUTPUT_DIR);
    form_->grab().save(
        QString::fromStdString(std::string(ORV_TEST_OUTPUT_DIR) + "/" + name + ".png"));
  }
#endif

  std::unique_ptr<Tfm_orv> form_;

 private:
  static void ResetStartFlags() {
    AppStartingFlag = true;
    AppClosingFlag = false;
  }
};

// Puts the learner's language back to English when it goes out of scope:
// the catalogue's language belongs to the process.
class EnglishAtEnd {
 public:
  EnglishAtEnd() = default;
  EnglishAtEnd(const EnglishAtEnd&) = delete;
  EnglishAtEnd& operator=(const EnglishAtEnd&) = delete;
  ~EnglishAtEnd() {
    if (OrvAdmin != nullptr) OrvAdmin->HandleLink("cmd:language=eng");
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
};

}  // namespace orv::test
