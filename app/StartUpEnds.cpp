#include "app/StartUpEnds.h"

#include <QObject>

#include "app/OrvSettings.h"
#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/StringData.h"
#include "foundation/xml/XmlNode.h"
#include "shell/DataFolders.h"
#include "shell/InstanceLock.h"

namespace orv {

std::string AlreadyRunningText(const std::string& data_folder) {
  // The folder is the running program's: its settings are only read, so that
  // no repair of a file it is writing is made here.
  TXMLNode config("config");
  config.SetSource(LoadFileText(data_folder + "config.xml"));
  // The program's catalogue, for this one text: the window that makes the
  // catalogue of the run is never made.
  QObject owner;
  RegisterUIWords();
  RegisterCatalogStrings();
  InitAppStrings(&owner, {}, {}, kCatalogueLanguages, 0);
  SetLanguage(GetMachineLanguage(config));
  return Translate(kAlreadyRunningMessage);
}

void LogEndBeforeTheWindow() {
  QObject log_owner;
  StartDebugMonitor(&log_owner, LogsFolder + "debug_logs.txt", LogsFolder + "debug_watches.txt");
  LogText("ORV ends before its window: a close signal came during the start");
}

}  // namespace orv
