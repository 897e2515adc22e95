#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

bool OutputFile::open(const std::string& target, std::string& error)
{
    target_ = target;
    std::vector<char> name(target.begin(), target.end());
    const std::string suffix = ".tmp-XXXXXX";
    name.insert(name.end(), suffix.begin(), suffix.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0) {
        error = "cannot write " + target + ": " + std::strerror(errno);
        return false;
    }
    temporary_ = name.data();
    return true;
}

bool OutputFile::write(const void* data, size_t size, std::string& error)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd_, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = "cannot write " + target_ + ": " + std::strerror(errno);
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool OutputFile::write(const std::string& bytes, std::string& error)
{
    return write(bytes.data(), bytes.size(), error);
}

bool OutputFile::commit(std::string& error)
{
    // mkstemp makes the file private; give it the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!closed || std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = "cannot write " + target_ + ": " + std::strerror(errno);
        return false;
    }
    committed_ = true;
    return true;
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!committed_ && !temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
}

bool prepare_folder(const std::string& path, std::string& error)
{
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot make folder " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = path + " is not a folder";
        return false;
    }
    if (::access(path.c_str(), W_OK) != 0) {
        error = "cannot write into folder " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
