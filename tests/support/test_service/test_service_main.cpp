// Serves the test account service until Ctrl+C, so the program can be tried
// against it by hand: point "options > service_url" and
// "options > service_ca_file" of "config.xml" at what it prints.
//
//   orv_test_service [--port N] [--folder DIR]

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>

#include "tests/support/test_service/TestService.h"

int main(int argc, char* argv[]) {
  orv::test::TestServiceOptions options;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--port") == 0) {
      options.port = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--folder") == 0) {
      options.certificate_folder = argv[i + 1];
    }
  }
  if (options.certificate_folder.empty()) {
    options.certificate_folder = std::filesystem::temp_directory_path() / "orv-test-service";
  }
  // Ctrl+C is taken by sigwait below, not by a handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::mutex print_lock;
  orv::test::TestService service(options);
  service.SetOnPasswordIssued([&print_lock](const orv::test::ServiceAccount& account) {
    std::lock_guard lock(print_lock);
    std::cout << "Password of " << account.handle << " <" << account.email << "> (key "
              << account.key << "): " << account.password << std::endl;
  });
  orv::test::ServiceAccount demo;
  demo.handle = "demo";
  demo.name = "Demo User";
  demo.email = "demo@example.invalid";
  demo.password = "demo-password";
  const std::string key = service.AddAccount(demo);
  {
    std::lock_guard lock(print_lock);
    std::cout << "service_url: " << service.BaseUrl() << "\n"
              << "service_ca_file: " << service.CaFile() << "\n"
              << "Account demo <demo@example.invalid> (key " << key
              << "), password: demo-password\n"
              << "Serving until Ctrl+C." << std::endl;
  }
  int received = 0;
  sigwait(&signals, &received);
  service.Stop();
  std::cout << "Stopped." << std::endl;
  return 0;
}
