/*
 * Drives one TMemoryStream through writes, reads, seeks and resizing; each check builds on the
 * bytes and position left by the one before, so their order matters.
 */
#include "foundation/Streams.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(MemoryStream, ReadsWritesAndSeeks) {
  TMemoryStream stream;
  EXPECT_TRUE(stream.WriteText("hello"));
  EXPECT_EQ(stream.Position(), 5);
  EXPECT_EQ(stream.Seek(-3, SeekOrigin::End), 2);
  EXPECT_EQ(stream.ReadText(2), "ll");
  EXPECT_EQ(stream.ReadText(), "o");
  EXPECT_EQ(stream.ReadText(), "");
  // Writing past the end fills the gap with zero bytes.
  EXPECT_EQ(stream.Seek(2, SeekOrigin::Current), 7);
  EXPECT_TRUE(stream.WriteText("!"));
  EXPECT_EQ(stream.Bytes(), std::string("hello\0\0!", 8));
  EXPECT_EQ(stream.Seek(-1, SeekOrigin::Beginning), -1);
  // The stream held 8 bytes; cutting it to 2 leaves the position at the new end.
  EXPECT_TRUE(stream.SetSize(2));
  EXPECT_EQ(stream.Position(), 2);
  EXPECT_EQ(stream.Bytes(), "he");
  stream.SetPosition(0);
  EXPECT_TRUE(stream.WriteText("J"));
  EXPECT_EQ(stream.Bytes(), "Je");
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0);
}

}  // namespace
}  // namespace orv
