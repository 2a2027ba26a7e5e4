/*
 * Computes SHA-1 through OpenSSL's digest interface, for bytes in memory or for a file. Both
 * routes start a context, feed it and finish it as hex text; a failing step yields an empty
 * string.
 */
#include "foundation/Sha1.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "foundation/ProcessState.h"

namespace orv {

namespace {

struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A context that cannot be initialised is freed at once, so callers need only test for null.
DigestContext StartSha1() {
  DigestContext context(EVP_MD_CTX_new());
  if (context && EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1) context.reset();
  return context;
}

std::string FinishHex(EVP_MD_CTX* context) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context, digest, &length) != 1) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, so the byte 0x3f becomes "3f".
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

}  // namespace

std::string Sha1Hex(std::string_view bytes) {
  DigestContext context = StartSha1();
  if (!context || EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1) return {};
  return FinishHex(context.get());
}

std::string Sha1FileHex(const std::string& file_name) {
  // Held until return, covering the open and the whole read.
  std::lock_guard lock(FileLock);
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(file_name.c_str(), "rb"));
  DigestContext context = StartSha1();
  if (!file || !context) return {};
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    if (EVP_DigestUpdate(context.get(), buffer, got) != 1) return {};
  }
  // fread gives 0 at the end and on an error alike; without this check a partly read file would
  // get a plausible digest.
  if (std::ferror(file.get())) return {};
  return FinishHex(context.get());
}

}  // namespace orv
