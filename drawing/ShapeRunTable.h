#pragma once

#include <array>

namespace orv {

// The run lengths of the shape text codes, indexed by character code: " ".."?"
// 1..32, "@" 64, "A" 128 background; "C".."b" 1..32, "c" 64, "d" 128
// foreground; "f".."u" 1..16 and "v", "w", "x" 32, 64, 128 continue the
// current run; "B", "e", "y" (10000) end the row. Every other entry is 1.
const std::array<int, 256>& ShapeRunTable();
std::array<int, 256> BuildShapeRunTable();

}  // namespace orv
