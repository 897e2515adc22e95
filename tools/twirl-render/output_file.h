// Output files that appear whole or not at all: written under a temporary
// name beside the target, then renamed over it. What is not a regular file
// is never replaced: "-" is standard output, and a device or FIFO is written
// in place; a symbolic link stays, and the file it names is the target.
#pragma once

#include <string>

class OutputFile {
public:
    // Opens the device or FIFO, or creates the temporary file; false, with a
    // reason, when the target cannot be written (a folder, a missing or
    // closed folder, no permission).
    bool open(const std::string& target, std::string& error);
    // Where a library or program that opens files by name writes the output:
    // the temporary file, or the open device, FIFO or standard output
    // through /proc.
    std::string writable_path() const;
    // The open temporary file, device, FIFO or standard output.
    int descriptor() const { return fd_; }
    // Whether the output is a temporary file, to be renamed onto the
    // target, which can be read back before it is.
    bool replaces_file() const { return !temporary_.empty(); }
    bool write(const std::string& bytes, std::string& error);
    bool write(const void* data, size_t size, std::string& error);
    // Renames the temporary file onto the target, or closes the device.
    bool commit(std::string& error);
    // Removes the temporary file unless committed.
    ~OutputFile();

private:
    bool fail(std::string& error, const std::string& reason) const;

    std::string target_;     // as the user named it, for messages
    std::string final_;      // the file the temporary one is renamed onto
    std::string temporary_;  // empty when written in place
    int fd_ = -1;
    int slot_ = -1;          // in the signal clean-up registry
    unsigned mode_ = 0;      // for the renamed file
    bool committed_ = false;
};

// Makes the folder if it does not exist; false, with a reason, when it
// cannot be made or written.
bool prepare_folder(const std::string& path, std::string& error);
