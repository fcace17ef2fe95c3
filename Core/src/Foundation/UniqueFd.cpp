#include "Core/Foundation/UniqueFd.h"

#include <unistd.h>

namespace ombrelith::core {

void UniqueFd::reset(int fd) {
  // Linux releases the descriptor even when close fails (EINTR included), so
  // it is never retried: the number may already belong to another open.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd < 0 ? -1 : fd;
}

}  // namespace ombrelith::core
