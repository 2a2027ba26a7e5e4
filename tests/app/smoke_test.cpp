#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace {

// Starts the built program with the platform this test process runs on
// (offscreen normally, xcb under xvfb-run), checks that it stays up, then
// ends it the way a desktop session does.
TEST(AppSmoke, StartsAndClosesOnSigterm) {
  QProcess program;
  auto environment = QProcessEnvironment::systemEnvironment();
  if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(ORV_EXECUTABLE), {});
  ASSERT_TRUE(program.waitForStarted(5000)) << program.errorString().toStdString();

  EXPECT_FALSE(program.waitForFinished(1000)) << "the program ended on its own";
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
