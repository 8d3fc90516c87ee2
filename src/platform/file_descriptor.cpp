/*
 * Closes the held descriptor before holding a new one, unless both are the same number.
 */
#include "platform/file_descriptor.h"

#include <unistd.h>

namespace porterly::platform {

void FileDescriptor::reset(int fd) {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

}  // namespace porterly::platform
