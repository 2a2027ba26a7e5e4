#pragma once

// The configuration document: a data file with the root "config" that also
// keeps the placement of one form under the child named by Section.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/xml/XmlFile.h"

namespace orv {

class TXmlInit : public TXmlDataFile {
 public:
  TXmlInit() : TXmlDataFile("config") {}
  // Saves (with the form's placement), then closes like any data file.
  ~TXmlInit() override;

  // The form whose placement is kept; not owned.
  QPointer<QWidget> Form;
  // The child holding the form's placement; empty for none.
  std::string Section;

  // A configuration of class T on FileName (the default file when empty):
  // a missing file is first written as "<config></config>", then the document
  // is opened and, with a form and a Section, the form's placement restored.
  template <class T = TXmlInit>
  static std::unique_ptr<T> CreateConfig(QWidget* form, const std::string& file_name,
                                         const std::string& section) {
    auto config = std::make_unique<T>();
    config->OpenConfig(form, file_name, section);
    return config;
  }

  // FileName, or when it is empty the program's name + ".init" in the user's
  // configuration folder (which then becomes FileName).
  std::string GetFileName() override;
  // Stores the form's placement under Section first, then saves the file.
  bool Save(std::string_view indent) override;

 protected:
  void OpenConfig(QWidget* form, const std::string& file_name, const std::string& section);

 private:
  bool storing_placement_ = false;
};

}  // namespace orv
