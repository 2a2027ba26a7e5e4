/*
 * Ties one window's placement to a configuration file. OpenConfig chooses or creates the file,
 * opens it and then restores the placement. Save puts the placement into the document before that
 * goes to disk.
 */
#include "foundation/ui/XmlInit.h"

#include <QStandardPaths>

#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/ui/FormPlacement.h"
#include "foundation/xml/DamagedFiles.h"

namespace orv {

namespace {

constexpr int kConfigDefaultPercent = 98;

bool HasForm(const QPointer<QWidget>& form) {
  // A form that died leaves the QPointer null, and a widget embedded in another is no window;
  // neither has a placement to keep.
  return !form.isNull() && form->isWindow();
}

}  // namespace

TXmlInit::~TXmlInit() {
  Save("\t");
}

std::string TXmlInit::GetFileName() {
  if (FileName.empty()) {
    const std::string folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    FileName =
        AddTrailingSlash(folder) + ChangeFileExtW(ExtractFileNameW(GetExeFileName()), ".init");
  }
  return FileName;
}

bool TXmlInit::Save(std::string_view indent) {
  if (!storing_placement_ && !Section.empty() && HasForm(Form)) {
    // Raised while the placement is stored, so that a Save reached from there goes straight to the
    // file.
    storing_placement_ = true;
    SaveFormPlacement(FindPath(Section), Form, false);
    storing_placement_ = false;
  }
  return TXmlDataFile::Save(indent);
}

void TXmlInit::OpenConfig(QWidget* form, const std::string& file_name, const std::string& section) {
  Form = form;
  std::string name = file_name;
  if (name.empty()) name = GetFileName();
  if (!FileExistsW(name)) SaveFileText("<config></config>", name);
  Section = section;
  // A damaged configuration is mended as it is opened: its root is "config".
  OpenRepairing(*this, name, true, Tag(), {});
  if (!Section.empty() && HasForm(Form)) {
    LoadFormPlacement(FindPath(Section), Form, true, kConfigDefaultPercent);
  }
}

}  // namespace orv
