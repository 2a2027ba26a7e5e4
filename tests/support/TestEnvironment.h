#pragma once

#include <filesystem>

namespace orv::test {

// The per-process temporary folder that HOME and the XDG folders point at.
// Tests write only here or under the build folder.
const std::filesystem::path& TestHome();

// Prepares the environment of a test process: headless Qt and SDL, and a fresh
// home folder. Called by the shared test main before anything else runs.
void PrepareTestEnvironment();

// Removes the temporary home folder.
void CleanUpTestEnvironment();

}  // namespace orv::test
