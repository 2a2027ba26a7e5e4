/*
 * Installs the build into a temporary prefix with CMake, checks the files and the menu entry, then
 * runs the installed program twice and judges each run by its log alone. Each run gets its own
 * data folder, so the second cannot pick up the first one's log. The order counts: the first run
 * needs the installed font, which is deleted before the second.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include "sound/SoundFontFiles.h"

namespace {

// Starts the installed program from another folder, waits for the end of its
// start-up, closes it and answers its log.
QByteArray RunInstalled(const QString& program, const QString& data_home, const QString& folder) {
  QProcess run;
  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_DATA_HOME"), data_home);
  // A platform already set in the environment is kept; otherwise the program needs no display.
  if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  run.setProcessEnvironment(environment);
  run.setWorkingDirectory(folder);
  run.start(program, {});
  // The empty answer fails the caller's check for "Start-up done".
  if (!run.waitForStarted(5000)) return {};
  QFile log(data_home + QStringLiteral("/Kellmoor/ORV3/logs/debug_logs.txt"));
  QByteArray text;
  // A limit that only keeps a hung program from stalling a loaded machine.
  for (QDeadlineTimer deadline(60000); !deadline.hasExpired() && !text.contains("Start-up done");) {
    // This wait is also the pause between two reads of the log.
    if (run.waitForFinished(100)) break;
    // The log may not exist yet, so a failed open just means another round. Each read takes the
    // whole file, so a line caught half written is complete in a later one.
    if (log.open(QIODevice::ReadOnly)) {
      text = log.readAll();
      log.close();
    }
  }
  run.terminate();
  if (!run.waitForFinished(5000)) run.kill();
  return text;
}

TEST(AppInstall, TheInstalledProgramStartsFromItsMenuPlacesAndFindsASoundFont) {
  QTemporaryDir prefix, elsewhere;
  ASSERT_TRUE(prefix.isValid() && elsewhere.isValid());
  QProcess install;
  install.start(QStringLiteral(ORV_CMAKE_COMMAND),
                {QStringLiteral("--install"), QStringLiteral(ORV_BUILD_DIR),
                 QStringLiteral("--prefix"), prefix.path()});
  ASSERT_TRUE(install.waitForFinished(120000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

  const QString root = prefix.path();
  const QString folder = root + QStringLiteral("/lib/orvelle3/");
  for (const char* file :
       {"bin/orv3", "lib/orvelle3/orv3", "lib/orvelle3/Resources/common.dbx",
        "lib/orvelle3/Resources/common.dbz", "lib/orvelle3/Resources/SoundFont/gm.sf2",
        "share/applications/orvelle3.desktop", "share/icons/hicolor/scalable/apps/orvelle3.svg"}) {
    EXPECT_TRUE(QFileInfo::exists(root + QLatin1Char('/') + QLatin1String(file))) << file;
  }
  // The loop above follows the link to its target; only this proves that it is a link.
  EXPECT_TRUE(QFileInfo(root + QStringLiteral("/bin/orv3")).isSymLink());
  QFile desktop(root + QStringLiteral("/share/applications/orvelle3.desktop"));
  ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
  const QByteArray entry = desktop.readAll();
  // The line breaks on both sides demand the whole line: "Exec=orv3 --x" would not match.
  EXPECT_TRUE(entry.contains("\nExec=orv3\n") && entry.contains("\nIcon=orvelle3\n"));

  const QString program = root + QStringLiteral("/bin/orv3");
  const QByteArray own =
      RunInstalled(program, elsewhere.path() + QStringLiteral("/one"), elsewhere.path());
  EXPECT_TRUE(own.contains("Start-up done")) << own.toStdString();
  // Started through the link in bin, the program must still name the font by its path under
  // lib/orvelle3.
  EXPECT_TRUE(own.contains("Sound font: " +
                           (folder + QStringLiteral("Resources/SoundFont/gm.sf2")).toUtf8()))
      << own.toStdString();

  // Without the font beside the program, the system's is used.
  const std::string system_font = orv::FindSystemSoundFont();
  // Skipping only here keeps the first run's checks in force on every machine.
  if (system_font.empty()) GTEST_SKIP() << "this machine has no system sound font";
  ASSERT_TRUE(QFile::remove(folder + QStringLiteral("Resources/SoundFont/gm.sf2")));
  const QByteArray system =
      RunInstalled(program, elsewhere.path() + QStringLiteral("/two"), elsewhere.path());
  EXPECT_TRUE(system.contains("Start-up done")) << system.toStdString();
  EXPECT_TRUE(system.contains("Sound font: " + QByteArray::fromStdString(system_font)))
      << system.toStdString();
}

}  // namespace
