#pragma once

#include <string>
#include <string_view>

#include "foundation/Streams.h"

namespace orv {

// Upload bodies in the multipart/form-data layout with one fixed boundary.
inline constexpr std::string_view MultipartBoundary = "23904758bnkMultipartBoundaryX2121";

std::string GetMultipartBoundary();
// "multipart/form-data; boundary=" and the boundary.
std::string GetMultipartContentType();
// Writes one field. A value holding the boundary, or a name holding a double
// quote, CR or LF, could forge further fields: such a field is refused,
// nothing is written and the answer is false.
bool AddMultipartField(TStream& stream, std::string_view name, std::string_view value);
// Writes the closing boundary line; answers the request's content type.
std::string EndMultipart(TStream& stream);

}  // namespace orv
