#include "online/CredentialStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/Files.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/NoSessionBus.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Without a session bus the secret store takes no part: a secret kept while
// the disk was full waits to replace the file's, and it is the one read, not
// the older one the file still holds. Once forgotten, neither is read.
TEST(CredentialStoreTest, ASecretWaitingToBeWrittenIsReadBeforeTheFile) {
  const test::NoSessionBus no_bus;
  ASSERT_FALSE(SecretStoreReachable());
  const fs::path folder = test::TestHome() / "credential_store";
  fs::create_directories(folder);
  const std::string file = (folder / "account_credential").string();
  ASSERT_TRUE(StoreAccountSecret("u1", file, "older"));
  EXPECT_EQ(LoadAccountSecret("u1", file), "older");
  {
    test::FileSizeLimit full(2);
    EXPECT_FALSE(StoreAccountSecret("u1", file, "the newer secret"));
  }
  EXPECT_EQ(LoadFileText(file), "older");
  EXPECT_EQ(LoadAccountSecret("u1", file), "the newer secret");
  ForgetAccountSecret("u1", file);
  EXPECT_EQ(LoadAccountSecret("u1", file), "");
}

}  // namespace
}  // namespace orv
