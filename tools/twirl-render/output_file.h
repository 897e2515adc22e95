// Output files that appear whole or not at all: written under a temporary
// name beside the target, then renamed over it.
#pragma once

#include <string>

class OutputFile {
public:
    // Creates the temporary file; false, with a reason, when the target's
    // folder cannot be written.
    bool open(const std::string& target, std::string& error);
    const std::string& temporary_path() const { return temporary_; }
    bool write(const std::string& bytes, std::string& error);
    bool write(const void* data, size_t size, std::string& error);
    // Renames the temporary file onto the target.
    bool commit(std::string& error);
    // Removes the temporary file unless committed.
    ~OutputFile();

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

// Makes the folder if it does not exist; false, with a reason, when it
// cannot be made or written.
bool prepare_folder(const std::string& path, std::string& error);
