// Serves the test account service until Ctrl+C, so the program can be tried
// against it by hand: point "options > service_url" and
// "options > service_ca_file" of "config.xml" at what it prints.
//
//   orv_test_service [--port N] [--folder DIR]
//
// Each service makes its own certificates. Without --folder they go to a new
// temporary folder of their own, removed when the service stops, so that a
// second service never replaces the CA the first one's clients trust.

#include <signal.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "tests/support/test_service/TestService.h"

namespace {

struct ServiceArguments {
  int port = 0;
  std::string folder;  // empty: a temporary folder of the service's own
};

// The arguments, or nothing after the usage was printed: to stdout for --help
// (exit status 0), to stderr with the fault for anything it does not know
// (exit status 2).
std::optional<ServiceArguments> ReadArguments(const QStringList& arguments, int& exit_status) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Serves the test account service on 127.0.0.1 until Ctrl+C and prints the "
                     "service_url and service_ca_file to put into config.xml."));
  const QCommandLineOption help_option({QStringLiteral("h"), QStringLiteral("help")},
                                       QStringLiteral("Shows this help and exits."));
  const QCommandLineOption port_option(
      QStringLiteral("port"),
      QStringLiteral("The port to serve on (default: one the system picks)."), QStringLiteral("N"));
  const QCommandLineOption folder_option(
      QStringLiteral("folder"),
      QStringLiteral("The folder for the certificates (default: a new temporary folder, "
                     "removed when the service stops)."),
      QStringLiteral("DIR"));
  parser.addOptions({help_option, port_option, folder_option});

  std::string fault;
  if (!parser.parse(arguments)) {
    fault = parser.errorText().toStdString();
  } else if (parser.isSet(help_option)) {
    std::cout << parser.helpText().toStdString();
    exit_status = 0;
    return std::nullopt;
  } else if (!parser.positionalArguments().isEmpty()) {
    fault = "Unexpected argument '" + parser.positionalArguments().first().toStdString() + "'.";
  }
  ServiceArguments result;
  if (fault.empty() && parser.isSet(port_option)) {
    bool ok = false;
    result.port = parser.value(port_option).toInt(&ok);
    if (!ok || result.port < 0 || result.port > 65535)
      fault = "The port must be a number from 0 to 65535.";
  }
  if (!fault.empty()) {
    std::cerr << fault << "\n\n" << parser.helpText().toStdString();
    exit_status = 2;
    return std::nullopt;
  }
  result.folder = parser.value(folder_option).toStdString();
  return result;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("orv_test_service"));
  int exit_status = 0;
  const std::optional<ServiceArguments> arguments =
      ReadArguments(QCoreApplication::arguments(), exit_status);
  if (!arguments) return exit_status;

  std::optional<QTemporaryDir> own_folder;
  orv::test::TestServiceOptions options;
  options.port = arguments->port;
  if (arguments->folder.empty()) {
    own_folder.emplace(QDir::tempPath() + QStringLiteral("/orv-test-service-XXXXXX"));
    if (!own_folder->isValid()) {
      std::cerr << "Cannot make a temporary folder: " << own_folder->errorString().toStdString()
                << std::endl;
      return 1;
    }
    options.certificate_folder = own_folder->path().toStdString();
  } else {
    options.certificate_folder = arguments->folder;
  }
  std::cout << "Certificates of this service in " << options.certificate_folder.string()
            << (own_folder ? " (removed when it stops)" : "") << std::endl;

  // Ctrl+C is taken by sigwait below, not by a handler.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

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
  sigwait(&stop_signals, &received);
  service.Stop();
  std::cout << "Stopped." << std::endl;
  return 0;
}
