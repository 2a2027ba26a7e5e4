/*
 * Writes the fields of a multipart/form-data body to a stream: first each field, then EndMultipart
 * once, whose answer is the content type to send with the body.
 */
#include "foundation/Multipart.h"

namespace orv {

std::string GetMultipartBoundary() { return std::string(MultipartBoundary); }

std::string GetMultipartContentType() {
  return "multipart/form-data; boundary=" + GetMultipartBoundary();
}

bool AddMultipartField(TStream& stream, std::string_view name, std::string_view value) {
  if (value.find(MultipartBoundary) != std::string_view::npos ||
      name.find_first_of("\"\r\n") != std::string_view::npos)
    return false;
  // The empty line ends the part's headers. The CRLF after the value belongs to the next boundary
  // line, not to the value.
  std::string part = "--" + GetMultipartBoundary() + "\r\n";
  part += "Content-Disposition: form-data; name=\"";
  part += name;
  part += "\"\r\n\r\n";
  part += value;
  part += "\r\n";
  return stream.WriteText(part);
}

std::string EndMultipart(TStream& stream) {
  stream.WriteText("--" + GetMultipartBoundary() + "--\r\n");
  return GetMultipartContentType();
}

}  // namespace orv
