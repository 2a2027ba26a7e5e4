/*
 * Generates the three certificate and key pairs a TLS test server can present, and writes the CA's
 * certificate to a PEM file that a client can load as its trust root. The CA pair comes first,
 * because its key signs the wrong-name certificate. OpenSSL objects are held by owning pointers
 * until they are turned into PEM text, so the result consists of plain strings. A failed check
 * throws, which leaves the once flag unset, and the next call then starts again from the
 * beginning.
 */
#include "tests/support/test_service/TestCertificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace orv::test {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

void Check(bool ok, const char* step) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + step);
}

KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "EVP_EC_gen");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The context tells OpenSSL whose key "hash" refers to: the subject's, so the certificate must
  // already have its public key when this runs.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  Check(extension != nullptr, "extension");
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  // X509_add_ext stores a copy, so the extension is freed here on success and failure alike,
  // before Check can throw.
  X509_EXTENSION_free(extension);
  Check(added, "X509_add_ext");
}

// A certificate for Key named CommonName, signed by IssuerKey as Issuer (or
// self-signed when Issuer is nil).
CertPtr MakeCertificate(EVP_PKEY* key, const char* common_name, const char* alt_names, bool is_ca,
                        X509* issuer, EVP_PKEY* issuer_key) {
  CertPtr cert(X509_new());
  Check(cert != nullptr, "X509_new");
  // The version field counts from zero: 2 means X.509 v3, the first version that allows
  // extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial_bytes[16];
  Check(RAND_bytes(serial_bytes, sizeof serial_bytes) == 1, "RAND_bytes");
  // Clearing the top bit keeps the serial within 127 bits, so its encoding fits in 16 bytes: a
  // first byte of 0xff becomes 0x7f.
  serial_bytes[0] &= 0x7f;
  BIGNUM* serial = BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr);
  BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get()));
  BN_free(serial);
  // Starting a minute in the past tolerates a clock that is slightly behind.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 60 * 60);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Orvelle test service"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // When self-signed, the certificate is its own signer, so its subject name has to be complete
  // before it is copied as the issuer name.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  AddExtension(cert.get(), signer, NID_basic_constraints,
               is_ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  AddExtension(cert.get(), signer, NID_subject_alt_name, alt_names);
  // Signing comes last because the signature covers all the fields set above. X509_sign answers
  // the signature's size, hence the test for more than zero.
  Check(X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0,
        "X509_sign");
  return cert;
}

std::string ToPem(X509* cert) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  Check(PEM_write_bio_X509(bio.get(), cert) == 1, "PEM_write_bio_X509");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  // The bytes belong to the BIO, so they are copied before it is freed on return.
  return std::string(data, static_cast<size_t>(size));
}

std::string ToPem(EVP_PKEY* key) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  // Without a cipher or password the key is written unencrypted, so it can be read back without a
  // prompt.
  Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "PEM_write_bio_PrivateKey");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

TestCertificates Make(const std::filesystem::path& folder) {
  constexpr const char* kLoopback = "IP:127.0.0.1,DNS:localhost";
  TestCertificates result;
  KeyPtr ca_key = NewKey();
  CertPtr ca = MakeCertificate(ca_key.get(), "Orvelle test CA", kLoopback, true, nullptr, nullptr);
  result.trusted = {ToPem(ca.get()), ToPem(ca_key.get())};

  KeyPtr other_key = NewKey();
  CertPtr other = MakeCertificate(other_key.get(), "Unrelated", kLoopback, true, nullptr, nullptr);
  result.unrelated = {ToPem(other.get()), ToPem(other_key.get())};

  KeyPtr named_key = NewKey();
  CertPtr named = MakeCertificate(named_key.get(), "example.invalid", "DNS:example.invalid", false,
                                  ca.get(), ca_key.get());
  result.wrong_name = {ToPem(named.get()), ToPem(named_key.get())};

  std::filesystem::create_directories(folder);
  result.ca_file = (folder / "test-ca.pem").string();
  std::ofstream file(result.ca_file, std::ios::binary | std::ios::trunc);
  file << result.trusted.certificate;
  // The flush makes a failed open or write show up here instead of being lost when the stream is
  // destroyed.
  Check(static_cast<bool>(file.flush()), "writing test-ca.pem");
  return result;
}

}  // namespace

const TestCertificates& GetTestCertificates(const std::filesystem::path& folder) {
  static std::once_flag once;
  static TestCertificates certificates;
  // The folder counts until one call has succeeded; later calls ignore theirs and get the same
  // object.
  std::call_once(once, [&folder] { certificates = Make(folder); });
  return certificates;
}

}  // namespace orv::test
