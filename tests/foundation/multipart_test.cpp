/*
 * Builds a multipart/form-data body in a memory stream: fields are appended one by one, and
 * EndMultipart writes the closing line and returns the content type. The boundary is fixed, so the
 * expected bytes can be written out in full.
 */
#include "foundation/Multipart.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(Multipart, WritesFieldsAndTheClosingLine) {
  TMemoryStream body;
  EXPECT_TRUE(AddMultipartField(body, "a", "1"));
  EXPECT_TRUE(AddMultipartField(body, "b", "x y"));
  EXPECT_EQ(EndMultipart(body), "multipart/form-data; boundary=23904758bnkMultipartBoundaryX2121");
  EXPECT_EQ(body.Bytes(),
            "--23904758bnkMultipartBoundaryX2121\r\n"
            "Content-Disposition: form-data; name=\"a\"\r\n"
            "\r\n"
            "1\r\n"
            "--23904758bnkMultipartBoundaryX2121\r\n"
            "Content-Disposition: form-data; name=\"b\"\r\n"
            "\r\n"
            "x y\r\n"
            "--23904758bnkMultipartBoundaryX2121--\r\n");
  EXPECT_EQ(GetMultipartBoundary(), "23904758bnkMultipartBoundaryX2121");
  EXPECT_EQ(GetMultipartContentType(), "multipart/form-data; boundary=" + GetMultipartBoundary());
}

TEST(Multipart, KeepsAnyValueBytesButRefusesForgedFields) {
  TMemoryStream body;
  // The explicit length of 7 keeps the final zero byte, which a plain literal would drop.
  EXPECT_TRUE(AddMultipartField(body, "log", std::string("l1\r\nl2\0", 7)));
  const std::string before = body.Bytes();
  EXPECT_FALSE(AddMultipartField(body, "v", "x\r\n--23904758bnkMultipartBoundaryX2121\r\nevil"));
  EXPECT_FALSE(AddMultipartField(body, "n\"; filename=\"x", "1"));
  EXPECT_FALSE(AddMultipartField(body, "n\r\nX-Evil: 1", "1"));
  // A refused field must leave no partial bytes behind, or the body would be broken for the fields
  // after it.
  EXPECT_EQ(body.Bytes(), before);
}

}  // namespace
}  // namespace orv
