#pragma once

#include <filesystem>

namespace orv::test {

// The per-process temporary folder that HOME and the XDG folders point at.
// Tests write only here or under the build folder.
const std::filesystem::path& TestHome();

// Prepares the environment of a test process: headless Qt and SDL, and a fresh
// home folder. Called by the shared test main before anything else runs.
void PrepareTestEnvironment();

// Asks for an offscreen screen of width x height pixels instead of Qt's
// 800 x 600, for a test program whose windows need a laptop's screen. Called
// from a static initializer, before main(); true.
bool UseOffscreenScreen(int width, int height);

// Removes the temporary home folder.
void CleanUpTestEnvironment();

}  // namespace orv::test
