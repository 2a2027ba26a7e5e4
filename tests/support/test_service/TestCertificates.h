#pragma once

// The certificates of the test service, made once per process with OpenSSL.

#include <filesystem>
#include <string>

namespace orv::test {

struct TestCertificates {
  // PEM texts of certificate and private key.
  struct Pair {
    std::string certificate;
    std::string key;
  };
  // The test CA, also the trusted server certificate: P-256, valid one day,
  // CA:TRUE, subjectAltName IP:127.0.0.1 and DNS:localhost.
  Pair trusted;
  // Self-signed by a key nobody trusts, naming the same addresses.
  Pair unrelated;
  // Issued by the test CA, naming only DNS:example.invalid.
  Pair wrong_name;
  // "test-ca.pem" holding the trusted certificate.
  std::string ca_file;
};

// Made on the first call (the CA file written into Folder), then the same.
// Throws std::runtime_error when OpenSSL fails.
const TestCertificates& GetTestCertificates(const std::filesystem::path& folder);

}  // namespace orv::test
