// What a new user gets from the first command of the README: the program
// target brings everything the program needs at run time, and a program
// without its resources says so instead of starting silently empty.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <optional>
#include <string>

namespace {

// Ninja's answer to "-t commands" with further arguments, or nothing when
// Ninja fails (such as for a file no build edge makes).
std::optional<QByteArray> NinjaCommands(const QStringList& arguments) {
  QProcess ninja;
  ninja.start(QStringLiteral(ORV_MAKE_PROGRAM),
              QStringList{QStringLiteral("-C"), QStringLiteral(ORV_BUILD_DIR), QStringLiteral("-t"),
                          QStringLiteral("commands")} +
                  arguments);
  if (!ninja.waitForFinished(60000) || ninja.exitCode() != 0) return std::nullopt;
  return ninja.readAllStandardOutput();
}

// The commands that building only the program target runs in a build folder
// where nothing was built must include the one that makes each file the
// program needs at run time: the command Ninja names for that file, not just
// any command that mentions it (the tools that read the sound font name it
// too). (A scratch build of the whole program would take minutes; Ninja lists
// the same closure at once.)
TEST(AppFirstRun, BuildingTheProgramTargetAloneBuildsWhatItNeedsAtRunTime) {
  if (std::string(ORV_CMAKE_GENERATOR).find("Ninja") == std::string::npos)
    GTEST_SKIP() << "the closure is read from Ninja";
  const std::optional<QByteArray> program = NinjaCommands({QStringLiteral("orv3")});
  ASSERT_TRUE(program.has_value());
  const QList<QByteArray> program_commands = program->split('\n');
  struct Need {
    const char* what;
    const char* file;  // in the program's folder
  };
  for (const Need& need : {Need{"resource database", "Resources/common.dbx"},
                           Need{"a note sample", "data/notes/60.mp3"},
                           Need{"sound font", "Resources/SoundFont/gm.sf2"}}) {
    SCOPED_TRACE(need.what);
    const QString file = QStringLiteral(ORV_BIN_DIR "/") + QString::fromUtf8(need.file);
    const std::optional<QByteArray> maker = NinjaCommands({QStringLiteral("-s"), file});
    ASSERT_TRUE(maker.has_value()) << "no build step makes " << file.toStdString();
    const QByteArray command = maker->trimmed();
    EXPECT_TRUE(program_commands.contains(command))
        << command.toStdString() << "\nis not among the program's commands";
  }
}

// The program copied alone into a folder: no resource database beside it.
TEST(AppFirstRun, AMissingResourceDatabaseIsAnErrorInTheLog) {
  QTemporaryDir program_folder, data_home;
  ASSERT_TRUE(program_folder.isValid() && data_home.isValid());
  const QString program = program_folder.path() + QStringLiteral("/orv3");
  ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_EXECUTABLE), program));

  QProcess run;
  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_DATA_HOME"), data_home.path());
  if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  run.setProcessEnvironment(environment);
  run.start(program, {});
  ASSERT_TRUE(run.waitForStarted(5000));
  QFile log(data_home.path() + QStringLiteral("/Kellmoor/ORV3/logs/debug_logs.txt"));
  QByteArray text;
  // The limit only keeps a hung program from stalling a loaded machine.
  for (QDeadlineTimer deadline(60000); !deadline.hasExpired() && !text.contains("Start-up done");) {
    if (run.waitForFinished(100)) break;
    if (log.open(QIODevice::ReadOnly)) {
      text = log.readAll();
      log.close();
    }
  }
  run.terminate();
  ASSERT_TRUE(run.waitForFinished(10000));
  // The whole log, with what the program wrote as it ended.
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  text = log.readAll();
  EXPECT_TRUE(text.contains("Start-up done")) << text.toStdString();
  EXPECT_TRUE(text.contains("ERROR: The resource database Resources/common.dbx beside the program"))
      << text.toStdString();
  EXPECT_EQ(text.count("resource database"), 1) << text.toStdString();
  EXPECT_TRUE(text.contains("ORV ends with status 0")) << text.toStdString();
}

}  // namespace
