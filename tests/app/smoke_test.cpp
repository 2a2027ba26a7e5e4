#include <gtest/gtest.h>
#include <signal.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>

namespace {

QProcessEnvironment EnvironmentFor(const QString& data_home) {
  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_DATA_HOME"), data_home);
  if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return environment;
}

// Start-up takes a second on an idle machine; the limit only keeps a hung
// program from stalling the run on a loaded one.
constexpr int kStartUpLimitMs = 60000;

QString DataFolderOf(const QString& data_home) {
  return data_home + QStringLiteral("/Kellmoor/ORV3/");
}

// Waits until the folder's log reports the end of a deferred start-up for the
// count-th time (the log is kept across runs).
bool WaitForStartUp(QProcess& program, const QString& data_home, int count = 1) {
  QFile log(DataFolderOf(data_home) + QStringLiteral("logs/debug_logs.txt"));
  for (QDeadlineTimer deadline(kStartUpLimitMs); !deadline.hasExpired();) {
    if (program.waitForFinished(100)) return false;
    if (!log.open(QIODevice::ReadOnly)) continue;
    const qsizetype done = log.readAll().count("Start-up done");
    log.close();
    if (done >= count) return true;
  }
  return false;
}

QByteArray ReadLog(const QString& data_home) {
  QFile log(DataFolderOf(data_home) + QStringLiteral("logs/debug_logs.txt"));
  return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// Every file below folder with a hash of its bytes.
QMap<QString, QByteArray> FolderContents(const QString& folder) {
  QMap<QString, QByteArray> contents;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (!file.open(QIODevice::ReadOnly)) continue;
    contents[file.fileName()] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
  }
  return contents;
}

// Starts the built program with the platform this test process runs on
// (offscreen normally, xcb under xvfb-run), checks that it stays up, then
// ends it the way a desktop session does, and the way the end of the
// terminal it was started from does: both close it as the learner would.
TEST(AppSmoke, StartsAndClosesOnStopSignals) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    QTemporaryDir data_home;
    ASSERT_TRUE(data_home.isValid());
    QProcess program;
    program.setProcessEnvironment(EnvironmentFor(data_home.path()));
    program.start(QStringLiteral(ORV_EXECUTABLE), {});
    ASSERT_TRUE(program.waitForStarted(5000)) << program.errorString().toStdString();

    EXPECT_FALSE(program.waitForFinished(1000)) << "the program ended on its own";
    ASSERT_EQ(program.state(), QProcess::Running);

    // The data folder is laid out and the deferred start-up ends.
    const QString data = DataFolderOf(data_home.path());
    ASSERT_TRUE(WaitForStartUp(program, data_home.path()));
    const QByteArray log_text = ReadLog(data_home.path());
    EXPECT_TRUE(log_text.contains("ORV 3.0.0.1 started on ")) << log_text.toStdString();
    EXPECT_TRUE(log_text.contains("Main window shown"));
    for (const char* sub : {"users", "system", "backup", "installer", "custom_notes", "plugins"})
      EXPECT_TRUE(QDir(data + QString::fromLatin1(sub)).exists()) << sub;
    ASSERT_EQ(program.state(), QProcess::Running);

    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), signal_number), 0);
    ASSERT_TRUE(program.waitForFinished(5000)) << "no exit within 5 s of the signal";
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(
        errors.contains(QStringLiteral("could not connect to display"), Qt::CaseInsensitive))
        << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("Aborted"))) << errors.toStdString();
    EXPECT_TRUE(ReadLog(data_home.path()).contains("ORV ends with status 0"));
  }
}

TEST(AppSmoke, OneProgramPerDataFolder) {
  QTemporaryDir data_home, other_home;
  ASSERT_TRUE(data_home.isValid() && other_home.isValid());
  QProcess first;
  first.setProcessEnvironment(EnvironmentFor(data_home.path()));
  first.start(QStringLiteral(ORV_EXECUTABLE), {});
  ASSERT_TRUE(first.waitForStarted(5000));
  ASSERT_TRUE(WaitForStartUp(first, data_home.path()));
  const auto before = FolderContents(DataFolderOf(data_home.path()));

  // The second start tells the user and ends with status 0 once its message
  // box is closed (here by the session's close signal).
  QProcess second;
  second.setProcessEnvironment(EnvironmentFor(data_home.path()));
  second.start(QStringLiteral(ORV_EXECUTABLE), {});
  ASSERT_TRUE(second.waitForStarted(5000));
  QByteArray said;
  for (QDeadlineTimer deadline(kStartUpLimitMs);
       !deadline.hasExpired() && !said.contains("already running");) {
    second.waitForReadyRead(100);
    said += second.readAllStandardError();
  }
  EXPECT_TRUE(said.contains("Orvelle 3 is already running.")) << said.toStdString();
  second.terminate();
  ASSERT_TRUE(second.waitForFinished(5000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(FolderContents(DataFolderOf(data_home.path())), before);

  // Another data folder runs beside it.
  QProcess other;
  other.setProcessEnvironment(EnvironmentFor(other_home.path()));
  other.start(QStringLiteral(ORV_EXECUTABLE), {});
  ASSERT_TRUE(other.waitForStarted(5000));
  EXPECT_TRUE(WaitForStartUp(other, other_home.path()));
  other.terminate();
  EXPECT_TRUE(other.waitForFinished(5000));

  // A program that was killed leaves its lock behind; the next start takes it.
  first.kill();
  ASSERT_TRUE(first.waitForFinished(5000));
  ASSERT_TRUE(QFile::exists(DataFolderOf(data_home.path()) + QStringLiteral("orv3.lock")));
  QProcess next;
  next.setProcessEnvironment(EnvironmentFor(data_home.path()));
  next.start(QStringLiteral(ORV_EXECUTABLE), {});
  ASSERT_TRUE(next.waitForStarted(5000));
  EXPECT_TRUE(WaitForStartUp(next, data_home.path(), 2));
  next.terminate();
  ASSERT_TRUE(next.waitForFinished(5000));
  EXPECT_EQ(next.exitCode(), 0);
}

// The program ends on a stop signal whatever shows, with the saves of a
// normal close: here the notice about missing resources is up (the program
// copied alone into a folder has none) when the signal comes.
TEST(AppSmoke, AStopSignalWhileANoticeShowsEndsTheProgramAsACloseDoes) {
  QTemporaryDir program_folder, data_home;
  ASSERT_TRUE(program_folder.isValid() && data_home.isValid());
  const QString program_file = program_folder.path() + QStringLiteral("/orv3");
  ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_EXECUTABLE), program_file));
  QProcess program;
  program.setProcessEnvironment(EnvironmentFor(data_home.path()));
  program.start(program_file, {});
  ASSERT_TRUE(program.waitForStarted(5000));
  ASSERT_TRUE(WaitForStartUp(program, data_home.path()));
  // The notice is shown on the loop turn after the administrator is made,
  // which is before the start-up ends; the program waits for nothing.
  EXPECT_FALSE(program.waitForFinished(500)) << "the program ended on its own";

  program.terminate();
  ASSERT_TRUE(program.waitForFinished(10000)) << "no exit within 10 s of SIGTERM";
  const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
  EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
  QFile log(DataFolderOf(data_home.path()) + QStringLiteral("logs/debug_logs.txt"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray log_text = log.readAll();
  EXPECT_TRUE(log_text.contains("are missing or damaged") ||
              log_text.contains("ERROR: The resource database"))
      << log_text.toStdString();
  EXPECT_TRUE(log_text.contains("ORV ends with status 0")) << log_text.toStdString();
  // The window's placement is what a close saves into the machine settings.
  QFile config(DataFolderOf(data_home.path()) + QStringLiteral("config.xml"));
  ASSERT_TRUE(config.open(QIODevice::ReadOnly));
  const QByteArray settings = config.readAll();
  EXPECT_TRUE(settings.contains("<main_form") && settings.contains("lx=\""))
      << settings.toStdString();
}

}  // namespace
