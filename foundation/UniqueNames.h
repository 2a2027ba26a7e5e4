#pragma once

#include <string>

namespace orv {

// "__" and the next value of a process-wide running counter: a name for a
// component made at run time.
std::string NextUniqueName();

}  // namespace orv
