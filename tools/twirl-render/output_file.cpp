#include "output_file.h"

#include "hosts/console/fd_write.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "temporary_files.h"

namespace {

constexpr int max_link_hops = 40;

std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links from path to what they finally name, which need not
// exist yet. Returns 0, or why the links cannot be followed.
int follow_links(std::string& path, struct stat& info, bool& exists)
{
    for (int hops = 0;; ++hops) {
        if (::lstat(path.c_str(), &info) != 0) {
            exists = false;
            return errno == ENOENT ? 0 : errno;
        }
        exists = true;
        if (!S_ISLNK(info.st_mode)) {
            return 0;
        }
        if (hops == max_link_hops) {
            return ELOOP;
        }
        char link[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
        if (length < 0) {
            return errno;
        }
        if (static_cast<size_t>(length) == sizeof link) {
            return ENAMETOOLONG;
        }
        const std::string next(link, static_cast<size_t>(length));
        path = next[0] == '/' ? next : folder_of(path) + "/" + next;
    }
}

// The temporary file's name beside path: path's name with a unique suffix,
// the name cut short where it would pass the folder's limit on names.
std::string temporary_pattern(const std::string& path)
{
    static const std::string suffix = ".tmp-XXXXXX";
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    const size_t longest = limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
    if (name.size() + suffix.size() > longest && longest > suffix.size()) {
        name.resize(longest - suffix.size());
        // Not in the middle of a UTF-8 character: a lead byte whose
        // sequence the cut shortened goes with it.
        size_t lead = name.size();
        while (lead > 0 && (static_cast<unsigned char>(name[lead - 1]) & 0xC0u) == 0x80u) {
            --lead;
        }
        if (lead > 0) {
            const auto byte = static_cast<unsigned char>(name[lead - 1]);
            const size_t length = byte >= 0xF0u ? 4 : byte >= 0xE0u ? 3 : byte >= 0xC0u ? 2 : 1;
            if (name.size() - (lead - 1) < length) {
                name.resize(lead - 1);
            }
        }
    }
    return folder + name + suffix;
}

// Whether this process may write the existing file, as open(2) would judge
// it: a file its owner made read-only is kept, as cp and the shell keep it.
bool may_write(const std::string& path)
{
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

bool OutputFile::open(const std::string& target, std::string& error)
{
    target_ = target;
    if (target == "-") {
        target_ = "standard output";
        if (::fcntl(STDOUT_FILENO, F_GETFL) < 0) {
            return fail(error, std::strerror(errno));
        }
        fd_ = STDOUT_FILENO;
        return true;
    }
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode)) {
            return fail(error, std::strerror(EISDIR));
        }
        if (!S_ISCHR(info.st_mode) && !S_ISBLK(info.st_mode) && !S_ISFIFO(info.st_mode)) {
            return fail(error, "not a file, device or FIFO");
        }
        // Opened through the links, which need not name a path: /dev/stdout
        // onto a pipe.
        fd_ = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        return fd_ >= 0 || fail(error, std::strerror(errno));
    }
    final_ = target;
    bool exists = false;
    if (const int code = follow_links(final_, info, exists)) {
        return fail(error, std::strerror(code));
    }
    if (exists && !S_ISREG(info.st_mode)) {
        return fail(error, "not a file, device or FIFO");
    }
    if (exists) {
        if (!may_write(final_)) {
            return fail(error, std::strerror(errno));
        }
        mode_ = info.st_mode & 07777u;
    } else {
        // mkstemp makes the file private; a new one gets the usual permissions.
        const mode_t mask = umask(0);
        umask(mask);
        mode_ = 0666u & ~mask;
    }
    std::string name = temporary_pattern(final_);
    const CleanupSignalsHeld held;
    fd_ = mkstemp(name.data());
    if (fd_ < 0) {
        return fail(error, std::strerror(errno));
    }
    temporary_ = name;
    slot_ = remember_temporary(temporary_.c_str());
    if (slot_ < 0) {
        return fail(error, "too many files at once");
    }
    return true;
}

std::string OutputFile::writable_path() const
{
    if (!temporary_.empty()) {
        return temporary_;
    }
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_);
}

bool OutputFile::write(const void* data, size_t size, std::string& error)
{
    if (!write_all(fd_, data, size)) {
        return fail(error, std::strerror(errno));
    }
    return true;
}

bool OutputFile::write(const std::string& bytes, std::string& error)
{
    return write(bytes.data(), bytes.size(), error);
}

bool OutputFile::commit(std::string& error)
{
    const int fd = fd_;
    fd_ = -1;
    if (temporary_.empty()) {
        committed_ = true;
        return fd == STDOUT_FILENO || ::close(fd) == 0 || fail(error, std::strerror(errno));
    }
    ::fchmod(fd, static_cast<mode_t>(mode_));
    if (::close(fd) != 0) {
        return fail(error, std::strerror(errno));
    }
    const CleanupSignalsHeld held;
    // What was a regular file or nothing at open may have changed since.
    struct stat info {};
    if (::lstat(final_.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            return fail(error, "it is no longer a regular file");
        }
        // The rename would replace a file made read-only meanwhile.
        if (!may_write(final_)) {
            return fail(error, std::strerror(errno));
        }
    }
    if (std::rename(temporary_.c_str(), final_.c_str()) != 0) {
        return fail(error, std::strerror(errno));
    }
    forget_temporary(slot_);
    slot_ = -1;
    committed_ = true;
    return true;
}

bool OutputFile::fail(std::string& error, const std::string& reason) const
{
    error = "cannot write " + target_ + ": " + reason;
    return false;
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0 && fd_ != STDOUT_FILENO) {
        ::close(fd_);
    }
    if (!committed_ && !temporary_.empty()) {
        const CleanupSignalsHeld held;
        ::unlink(temporary_.c_str());
        forget_temporary(slot_);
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
