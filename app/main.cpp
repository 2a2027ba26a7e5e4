#include <QApplication>
#include <QObject>
#include <memory>
#include <string>
#include <utility>

#include "app/MainForm.h"
#include "app/StartUpEnds.h"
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
  // What the start logs before the window opens the log (the move of an old
  // data folder) goes into the log then.
  orv::KeepLinesUntilTheLogOpens();
  // The data folder and its sub-folders exist before the first window. Its
  // lock is held from the choice on: a second start never runs on a folder
  // that this one's move empties.
  auto data_folder_lock = orv::ChooseDataFolder(orv::GetExeFileName());
  // A close signal during the move ends the program before anything opens:
  // the move stopped between two files and left the old folder whole.
  if (orv::CloseSignalPending()) {
    // Its log is written only while no other program uses the folder.
    if (data_folder_lock != nullptr && data_folder_lock->isLocked()) orv::LogEndBeforeTheWindow();
    return 0;
  }
  // The transfer library is ready before any thread starts.
  orv::CopyOpenSslLibraries();
  QApplication application(argc, argv);
  // One running program per data folder; a second start leaves it untouched.
  data_folder_lock = orv::LockDataFolder(std::move(data_folder_lock), orv::DataFolder,
                                         [] { return orv::AlreadyRunningText(orv::DataFolder); });
  if (!data_folder_lock) return 0;
  if (orv::CloseSignalPending()) {
    orv::LogEndBeforeTheWindow();
    return 0;
  }
  auto main_form = std::make_unique<orv::Tfm_orv>();
  main_form->show();
  // Signals are acted on from the event loop on: one that came while the
  // window was made and shown waits and closes it on the loop's first turn.
  orv::CloseOnSignal(main_form.get());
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
