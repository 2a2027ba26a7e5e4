#include <QApplication>
#include <QObject>
#include <memory>
#include <string>
#include <utility>

#include "app/MainForm.h"
#include "app/UnwrittenSaves.h"
#include "drawing/ScanLines.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/XmlFile.h"
#include "online/HttpHelpers.h"
#include "platform/CloseSignals.h"
#include "platform/MemoryPools.h"
#include "shell/DataFolders.h"
#include "shell/InstanceLock.h"

int main(int argc, char* argv[]) {
  orv::LimitMemoryPools();
  orv::InstallCloseSignalHandlers();
  // The data folder and its sub-folders exist before the first window. Its
  // lock is held from the choice on: a second start never runs on a folder
  // that this one's move empties.
  auto data_folder_lock = orv::ChooseDataFolder(orv::GetExeFileName());
  // The transfer library is ready before any thread starts.
  orv::CopyOpenSslLibraries();
  QApplication application(argc, argv);
  // One running program per data folder; a second start leaves it untouched.
  data_folder_lock = orv::LockDataFolder(std::move(data_folder_lock), orv::DataFolder);
  if (!data_folder_lock) return 0;
  auto main_form = std::make_unique<orv::Tfm_orv>();
  orv::CloseOnSignal(main_form.get());
  main_form->show();
  const int result = application.exec();
  // While the main window still exists: pictures still alive are listed and
  // delayed saves are written.
  orv::WriteScanLinesLeaks(orv::LogsFolder);
  orv::FlushPendingSaves();
  orv::LogText("ORV ends with status " + std::to_string(result));
  main_form.reset();
  // The last try for what the documents closed with the window left; the
  // log went with the window, so it is opened again to say what is lost.
  const auto unwritten = orv::FlushPendingSaves();
  if (!unwritten.empty()) {
    QObject log_owner;
    orv::StartDebugMonitor(&log_owner, orv::LogsFolder + "debug_logs.txt",
                           orv::LogsFolder + "debug_watches.txt");
    orv::LogDroppedSaves(unwritten, "the program ended");
  }
  return result;
}
