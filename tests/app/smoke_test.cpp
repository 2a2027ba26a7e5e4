#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace {

// Starts the built program with the platform this test process runs on
// (offscreen normally, xcb under xvfb-run), checks that it stays up, then
// ends it the way a desktop session does.
TEST(AppSmoke, StartsAndClosesOnSigterm) {
  QTemporaryDir data_home;
  ASSERT_TRUE(data_home.isValid());
  QProcess program;
  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_DATA_HOME"), data_home.path());
  if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(ORV_EXECUTABLE), {});
  ASSERT_TRUE(program.waitForStarted(5000)) << program.errorString().toStdString();

  EXPECT_FALSE(program.waitForFinished(1000)) << "the program ended on its own";
  ASSERT_EQ(program.state(), QProcess::Running);

  // The data folder is laid out and the deferred start-up ends within a few
  // seconds, whatever the machine's load.
  const QString data = data_home.path() + QStringLiteral("/Kellmoor/ORV3/");
  QFile log(data + QStringLiteral("logs/debug_logs.txt"));
  QByteArray log_text;
  for (int i = 0; i < 100 && !log_text.contains("Start-up done"); ++i) {
    program.waitForFinished(100);
    if (log.open(QIODevice::ReadOnly)) {
      log_text = log.readAll();
      log.close();
    }
  }
  EXPECT_TRUE(log_text.contains("ORV 3.0.0.1 started on ")) << log_text.toStdString();
  EXPECT_TRUE(log_text.contains("Main window shown"));
  EXPECT_TRUE(log_text.contains("Start-up done"));
  for (const char* sub : {"users", "system", "backup", "installer", "custom_notes", "plugins"})
    EXPECT_TRUE(QDir(data + QString::fromLatin1(sub)).exists()) << sub;
  ASSERT_EQ(program.state(), QProcess::Running);

  program.terminate();
  ASSERT_TRUE(program.waitForFinished(5000)) << "no exit within 5 s of SIGTERM";
  const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
  EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
  EXPECT_FALSE(errors.contains(QStringLiteral("could not connect to display"), Qt::CaseInsensitive))
      << errors.toStdString();
  EXPECT_FALSE(errors.contains(QStringLiteral("Aborted"))) << errors.toStdString();
}

}  // namespace
