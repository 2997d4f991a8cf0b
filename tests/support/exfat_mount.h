// An exFAT file system on an image file, mounted through FUSE while the object lives, for the
// tests of a directory that matches names without regard to case. Only the superuser, with
// /dev/fuse, a free loop device and the exFAT tools, can mount one; skip_reason() says why not.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/scratch_directory.h"

namespace brenthusk::testing {

class ExfatMount {
 public:
  ExfatMount() {
    if (::geteuid() != 0) {
      skip_reason_ = "only the superuser can mount an exFAT image here";
      return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      skip_reason_ = "there is no /dev/fuse";
      return;
    }
    for (const char* tool : {"mkfs.exfat", "mount.exfat-fuse", "losetup", "fusermount"}) {
      if (!succeeds(std::string("command -v ") + tool)) {
        skip_reason_ = std::string(tool) + " is missing (exfatprogs, exfat-fuse)";
        return;
      }
    }
    const std::string image = scratch_.path() + "/image";
    scratch_.write("image", "");
    std::filesystem::resize_file(image, 8 << 20);
    std::filesystem::create_directory(path());
    if (!succeeds("mkfs.exfat " + image)) {
      skip_reason_ = "mkfs.exfat failed";
      return;
    }
    // As the superuser the driver mounts a block device only.
    loop_ = output_of("losetup -f --show " + image);
    if (loop_.empty()) {
      skip_reason_ = "no loop device is free";
      return;
    }
    if (!succeeds("mount.exfat-fuse " + loop_ + " " + path())) {
      skip_reason_ = "the exFAT image cannot be mounted here";
      return;
    }
    mounted_ = true;
  }
  ~ExfatMount() {
    if (mounted_) succeeds("fusermount -u " + path());
    if (!loop_.empty()) succeeds("losetup -d " + loop_);
  }
  ExfatMount(const ExfatMount&) = delete;
  ExfatMount& operator=(const ExfatMount&) = delete;

  // Where the file system is mounted.
  std::string path() const { return scratch_.path() + "/mount"; }
  // Empty when it is mounted.
  const std::string& skip_reason() const { return skip_reason_; }

 private:
  static bool succeeds(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }
  // Its first line of output, "" when it fails.
  static std::string output_of(const std::string& command) {
    FILE* const pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return "";
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    if (::pclose(pipe) != 0 || !got) return "";
    std::string text(line);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  ScratchDirectory scratch_;  // the image and the mount point; removed once unmounted
  std::string loop_;
  bool mounted_ = false;
  std::string skip_reason_;
};

}  // namespace brenthusk::testing
