#pragma once

// Qt's own words in the program's language: the file dialog's "Look in" and
// "File name", the buttons of its dialogs and boxes. They come from the
// translations the Qt installation ships; where those are missing, Qt's words
// stay English and everything else works as before.

#include <QString>
#include <memory>
#include <string>

class QTranslator;

namespace orv {

class QtTranslations {
 public:
  QtTranslations();
  // Takes Qt's translator out of the application again.
  ~QtTranslations();
  QtTranslations(const QtTranslations&) = delete;
  QtTranslations& operator=(const QtTranslations&) = delete;

  // Puts Qt's words into the language of Locale ("de", "ja", "zh_TW"; empty
  // or "en" for English), read from Folder (empty: Qt's own translations
  // folder). True when a translation was found and installed; otherwise the
  // words are English.
  bool Use(const std::string& locale, const QString& folder = {});

 private:
  std::unique_ptr<QTranslator> translator_;
};

}  // namespace orv
