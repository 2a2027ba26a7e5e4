#include <gtest/gtest.h>
#include <signal.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <string>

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

// True when the folder's lock is free: no program is left holding it.
bool LockIsFree(const QString& folder) {
  QLockFile lock(folder + QStringLiteral("orv3.lock"));
  lock.setStaleLockTime(0);
  return lock.tryLock(0);
}

// Waits until the folder's log holds Line (the log is read as it grows, so
// that a signal follows the line closely); false when the program ended or
// never wrote it.
bool WaitForLogLine(QProcess& program, const QString& data_home, const char* line) {
  for (QDeadlineTimer deadline(kStartUpLimitMs); !deadline.hasExpired();) {
    if (program.waitForFinished(2)) return false;
    if (ReadLog(data_home).contains(line)) return true;
  }
  return false;
}

// Ends with status 0 after a close signal, within the limit that only keeps
// a hung program from stalling the run.
void ExpectEndedAsAClose(QProcess& program) {
  ASSERT_TRUE(program.waitForFinished(kStartUpLimitMs)) << "the program is still running";
  const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
  EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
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

// A close signal at any moment of the start ends the program, as a close
// does: while the window is made, while it shows for the first time, during
// the deferred start-up; and a second signal right after the first leaves no
// program behind either. Each moment is met by waiting for the line the
// program logs there, then signalling.
TEST(AppSmoke, ACloseSignalAtAnyMomentOfTheStartEndsTheProgram) {
  struct Moment {
    const char* after_line;
    int signal_count;
  };
  const Moment moments[] = {
      {"started on", 1},   {"Main window shown", 1}, {"Main window shown", 2},
      {"Sound font: ", 1}, {"Start-up done", 1},     {"started on", 2},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(std::string(moment.after_line) +
                 ", signals: " + std::to_string(moment.signal_count));
    QTemporaryDir data_home;
    ASSERT_TRUE(data_home.isValid());
    QProcess program;
    program.setProcessEnvironment(EnvironmentFor(data_home.path()));
    program.start(QStringLiteral(ORV_EXECUTABLE), {});
    ASSERT_TRUE(program.waitForStarted(5000));
    ASSERT_TRUE(WaitForLogLine(program, data_home.path(), moment.after_line));
    for (int i = 0; i < moment.signal_count; ++i)
      ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    ExpectEndedAsAClose(program);
    EXPECT_TRUE(LockIsFree(DataFolderOf(data_home.path())));
    EXPECT_TRUE(ReadLog(data_home.path()).contains("ORV ends with status 0"));
  }
}

// Writes Count files of an older program's data folder below Folder, with
// their settings first.
void FillOldDataFolder(const QString& folder, int count) {
  QDir().mkpath(folder + QStringLiteral("users/unreg/history"));
  QFile config(folder + QStringLiteral("config.xml"));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write(
      "<config>\r\n\t<options>\r\n\t\t<language>eng</language>\r\n\t</options>\r\n"
      "</config>\r\n");
  config.close();
  for (int i = 0; i < count; ++i) {
    QFile file(folder + QStringLiteral("users/unreg/history/day%1.sync").arg(i, 4, 10, QChar('0')));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, static_cast<char>('a' + i % 26)));
  }
}

// The folder's files by their path from it, those the run writes (its log)
// left out.
QMap<QString, QByteArray> DataFilesOf(const QString& folder) {
  QMap<QString, QByteArray> files;
  const auto contents = FolderContents(folder);
  for (auto it = contents.begin(); it != contents.end(); ++it) {
    const QString name = it.key().mid(folder.size());
    if (!name.startsWith(QStringLiteral("logs/"))) files[name] = it.value();
  }
  return files;
}

// A close signal during the start's move of an old data folder stops the
// move between two files and ends the program before its window: the old
// folder stays whole, no copy stands in the new one, the lock is free, and
// the log says why. The next start moves everything. The program is stopped
// (SIGSTOP) as soon as its first copy stands, so that the signal surely
// meets the move.
TEST(AppSmoke, ACloseSignalDuringTheMoveOfAnOldDataFolderLosesNothing) {
  QTemporaryDir data_home;
  ASSERT_TRUE(data_home.isValid());
  const QString old_folder = data_home.path() + QStringLiteral("/Orvelle 3/");
  const QString new_folder = DataFolderOf(data_home.path());
  constexpr int kFiles = 400;
  FillOldDataFolder(old_folder, kFiles);
  const auto before = DataFilesOf(old_folder);

  QProcess program;
  program.setProcessEnvironment(EnvironmentFor(data_home.path()));
  program.start(QStringLiteral(ORV_EXECUTABLE), {});
  ASSERT_TRUE(program.waitForStarted(5000));
  const auto pid = static_cast<pid_t>(program.processId());
  const QString first_copy = new_folder + QStringLiteral("config.xml");
  for (QDeadlineTimer deadline(kStartUpLimitMs); !QFile::exists(first_copy);)
    ASSERT_FALSE(deadline.hasExpired()) << "the move never began";
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  ASSERT_LT(DataFilesOf(new_folder).size(), before.size()) << "the move ended before the signal";
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  ExpectEndedAsAClose(program);

  EXPECT_EQ(DataFilesOf(old_folder), before);
  EXPECT_TRUE(FolderContents(new_folder).isEmpty()) << "no copy and no temporary";
  EXPECT_TRUE(LockIsFree(old_folder));
  EXPECT_TRUE(LockIsFree(new_folder));
  QFile log(old_folder + QStringLiteral("logs/debug_logs.txt"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray log_text = log.readAll();
  EXPECT_TRUE(log_text.contains("stops for a close signal")) << log_text.toStdString();
  EXPECT_TRUE(log_text.contains("ORV ends before its window")) << log_text.toStdString();

  QProcess next;
  next.setProcessEnvironment(EnvironmentFor(data_home.path()));
  next.start(QStringLiteral(ORV_EXECUTABLE), {});
  ASSERT_TRUE(next.waitForStarted(5000));
  ASSERT_TRUE(WaitForStartUp(next, data_home.path()));
  next.terminate();
  ExpectEndedAsAClose(next);
  EXPECT_FALSE(QDir(old_folder).exists());
  const auto moved = DataFilesOf(new_folder);
  for (auto it = before.begin(); it != before.end(); ++it) {
    if (it.key() == QStringLiteral("config.xml")) continue;  // the run writes its settings
    EXPECT_EQ(moved.value(it.key()), it.value()) << it.key().toStdString();
  }
}

// A second start on a folder in use says so in the learner's language, the
// one the running program's settings name, and changes nothing there.
TEST(AppSmoke, ASecondStartSaysItInTheLearnersLanguage) {
  const std::pair<const char*, const char*> cases[] = {
      {"eng", "Orvelle 3 is already running."},
      {"deu", "Orvelle 3 l\u00e4uft bereits."},
      {"jap", "Orvelle 3 \u306f\u3059\u3067\u306b\u8d77\u52d5\u3057\u3066\u3044\u307e\u3059\u3002"},
  };
  for (const auto& [language, text] : cases) {
    SCOPED_TRACE(language);
    QTemporaryDir data_home;
    ASSERT_TRUE(data_home.isValid());
    const QString data = DataFolderOf(data_home.path());
    QDir().mkpath(data);
    QFile config(data + QStringLiteral("config.xml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QByteArray("<config>\r\n\t<options>\r\n\t\t<language>") + language +
                 "</language>\r\n\t</options>\r\n</config>\r\n");
    config.close();
    QProcess first;
    first.setProcessEnvironment(EnvironmentFor(data_home.path()));
    first.start(QStringLiteral(ORV_EXECUTABLE), {});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(WaitForStartUp(first, data_home.path()));
    const auto before = FolderContents(data);

    QProcess second;
    second.setProcessEnvironment(EnvironmentFor(data_home.path()));
    second.start(QStringLiteral(ORV_EXECUTABLE), {});
    ASSERT_TRUE(second.waitForStarted(5000));
    QByteArray said;
    for (QDeadlineTimer deadline(kStartUpLimitMs);
         !deadline.hasExpired() && !said.contains(text) && second.state() == QProcess::Running;) {
      second.waitForReadyRead(100);
      said += second.readAllStandardError();
    }
    EXPECT_TRUE(said.contains(text)) << said.toStdString();
    second.terminate();
    ExpectEndedAsAClose(second);
    EXPECT_EQ(FolderContents(data), before);
    first.terminate();
    ExpectEndedAsAClose(first);
  }
}

}  // namespace
