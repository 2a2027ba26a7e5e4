#pragma once

// Test doubles for what would reach the user or the desktop: message boxes
// and the desktop's openers. Header-only; a test links the library that
// declares the interface it uses.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ui/Shell.h"
#include "platform/Dialogs.h"

namespace orv::test {

// Collects the messages shown into a list the test owns; questions answer
// Cancel and text questions nothing.
class RecordingDialogs : public Dialogs {
 public:
  explicit RecordingDialogs(std::vector<std::string>& shown) : shown_(shown) {}
  void ShowMessage(const std::string& text, MessageKind, const std::string&) override {
    shown_.push_back(text);
  }
  AskAnswer Ask(const std::string&, MessageKind, AskButtons, const std::string&) override {
    return AskAnswer::Cancel;
  }
  std::optional<std::string> AskText(const std::string&, const std::string&,
                                     const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> AskOpenFile(const std::string&, const std::string&,
                                         const std::string&) override {
    return std::nullopt;
  }

 private:
  std::vector<std::string>& shown_;
};

// Records what would have gone to the desktop, one line per call.
class RecordingOpener : public TDesktopOpener {
 public:
  bool OpenUrl(const QUrl& url) override {
    calls.push_back("open " + url.toString().toStdString());
    return true;
  }
  bool ShowItem(const QString& path) override {
    calls.push_back("show " + path.toStdString());
    return true;
  }
  bool StartProgram(const QString& program, const QStringList& arguments,
                    const QString& workingFolder) override {
    calls.push_back("start " + program.toStdString() + " [" + arguments.join("][").toStdString() +
                    "] in " + workingFolder.toStdString());
    return true;
  }

  std::vector<std::string> calls;
};

}  // namespace orv::test
