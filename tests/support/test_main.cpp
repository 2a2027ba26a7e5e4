// The main() of every test executable.
//
// GoogleTest's discovery runs the executable with --gtest_list_tests at build
// time, without the tests' environment and possibly without a display, so the
// QApplication is created only when tests really run. Tests of code without
// widgets get a QCoreApplication instead.

#include <gtest/gtest.h>

#ifdef ORV_TEST_CORE_APPLICATION
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif
#include <cstring>
#include <memory>

#include "tests/support/TestEnvironment.h"

namespace {

bool OnlyListsTests(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  testing::InitGoogleTest(&argc, argv);
  if (OnlyListsTests(argc, argv)) return RUN_ALL_TESTS();

  orv::test::PrepareTestEnvironment();
  int result = 0;
  {
    auto application = std::make_unique<TestApplication>(argc, argv);
    result = RUN_ALL_TESTS();
  }
  orv::test::CleanUpTestEnvironment();
  return result;
}
