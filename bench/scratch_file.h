// A file in a folder of its own, both removed when done.
#pragma once

#include "serial_peer.h"

#include <string>
#include <unistd.h>

struct ScratchFile {
    explicit ScratchFile(const std::string& name) : path(folder + "/" + name) {}
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() {
        unlink(path.c_str());
        rmdir(folder.c_str());
    }
    const std::string folder = temporaryFolder();
    const std::string path;
};
