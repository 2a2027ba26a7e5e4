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
#include <string>

namespace {

// The commands that building only the program target runs in a build folder
// where nothing was built: everything its dependencies bring with them.
// (A scratch build of the whole program would take minutes; Ninja lists the
// same closure at once.)
TEST(AppFirstRun, BuildingTheProgramTargetAloneBuildsWhatItNeedsAtRunTime) {
  if (std::string(ORV_CMAKE_GENERATOR).find("Ninja") == std::string::npos)
    GTEST_SKIP() << "the closure is read from Ninja";
  QProcess ninja;
  ninja.start(QStringLiteral(ORV_MAKE_PROGRAM),
              {QStringLiteral("-C"), QStringLiteral(ORV_BUILD_DIR), QStringLiteral("-t"),
               QStringLiteral("commands"), QStringLiteral("orv3")});
  ASSERT_TRUE(ninja.waitForFinished(60000));
  ASSERT_EQ(ninja.exitCode(), 0) << ninja.readAllStandardError().toStdString();
  const QByteArray commands = ninja.readAllStandardOutput();
  struct Need {
    const char* what;
    const char* command_part;
  };
  for (const Need& need :
       {Need{"resource database", "Resources/common.dbx"}, Need{"note samples", "data/notes"},
        Need{"sound font", "Resources/SoundFont/gm.sf2"}}) {
    EXPECT_TRUE(commands.contains(need.command_part)) << need.what;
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
