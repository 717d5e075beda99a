#include "walk/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brindle::walk {

Result<std::string> read_whole_file(const std::string& path, size_t limit) {
  auto os_error = [&](int err) { return Error(path + ": " + std::strerror(err), err); };
  // A NUL would cut the path short into another one.
  if (path.find('\0') != std::string::npos) return os_error(EINVAL);
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return os_error(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return os_error(err);
  }
  std::string data;
  // The size sizes the buffer; reading goes on to the real end of file.
  size_t want = st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096;
  data.resize(std::min(want, limit == 0 ? size_t{1} : limit));
  size_t used = 0;
  while (used < limit) {
    if (used == data.size()) data.resize(std::min(data.size() * 2, limit));
    ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return os_error(err);
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  data.resize(used);
  return data;
}

}  // namespace brindle::walk
