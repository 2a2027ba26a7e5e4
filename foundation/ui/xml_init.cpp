/*
 * Keeps a window's placement in a configuration document. Opening reads the file first and places
 * the form from it. Saving runs the other way, form first and file second, and destruction also
 * saves.
 */
#include "foundation/ui/xml_init.h"

#include <QStandardPaths>

#include "foundation/files.h"
#include "foundation/process_state.h"
#include "foundation/ui/form_placement.h"
#include "foundation/xml/damaged_files.h"

namespace orv {

namespace {

constexpr int kConfigDefaultPercent = 98;

bool HasForm(const QPointer<QWidget>& form) {
  return !form.isNull() && form->isWindow();
}

}  // namespace

TXmlInit::~TXmlInit() {
  // During destruction the call resolves to this class's Save, not to an override in a class
  // derived from it.
  Save("\t");
}

std::string TXmlInit::GetFileName() {
  if (FileName.empty()) {
    const std::string folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    // The path is kept in FileName, so later calls return the same one without asking the system
    // again.
    FileName =
        AddTrailingSlash(folder) + ChangeFileExtW(ExtractFileNameW(GetExeFileName()), ".init");
  }
  return FileName;
}

bool TXmlInit::Save(std::string_view indent) {
  if (!storing_placement_ && !Section.empty() && HasForm(Form)) {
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
