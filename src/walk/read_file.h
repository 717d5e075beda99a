// Reading a whole file with open/fstat/read/close, retrying on EINTR.
#ifndef BRINDLE_WALK_READ_FILE_H_
#define BRINDLE_WALK_READ_FILE_H_

#include <cstddef>
#include <limits>
#include <string>

#include "base/error.h"

namespace brindle::walk {

// The file's bytes, at most `limit` of them (the rest is not read). The
// error's message is "{path}: {strerror}" and its code the errno value; a
// path with a NUL byte fails with EINVAL.
Result<std::string> read_whole_file(const std::string& path, size_t limit = std::numeric_limits<size_t>::max());

}  // namespace brindle::walk

#endif  // BRINDLE_WALK_READ_FILE_H_
