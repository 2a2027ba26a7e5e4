#include <QApplication>
#include <QMainWindow>

#include "platform/CloseSignals.h"

int main(int argc, char* argv[]) {
  orv::InstallCloseSignalHandlers();
  QApplication application(argc, argv);
  QMainWindow mainWindow;
  mainWindow.setWindowTitle(QStringLiteral("Orvelle 3"));
  orv::CloseOnSignal(&mainWindow);
  mainWindow.show();
  return application.exec();
}
