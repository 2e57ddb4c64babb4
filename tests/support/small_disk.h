// A small file system over a program's data folder, read-only or full as a user's disk may
// be. It lives in a mount namespace of the calling thread's own: the programs that thread
// starts see it, nothing else on the machine does. Needs the right to mount (the tests run as
// root); `ok` says whether it is there.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace smalldisk {

struct SmallDisk {
  std::string dir;
  bool ok = false;
  explicit SmallDisk(const std::string& folder) : dir(folder) {
    std::filesystem::create_directories(dir);
    ok = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k") == 0;
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
    if (ok) umount2(dir.c_str(), MNT_DETACH);
  }
  bool ReadOnly(bool on) {
    return mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | (on ? MS_RDONLY : 0), "size=256k") == 0;
  }
  // Takes every free block with files of its own; false when some room is left.
  bool Fill() {
    {
      std::ofstream filler(dir + "/filler", std::ios::binary);
      const std::string block(4096, 'x');
      for (int i = 0; i < 1000 && filler.write(block.data(), std::streamsize(block.size())); ++i) filler.flush();
    }
    {
      std::ofstream last(dir + "/filler-end", std::ios::binary);
      for (int i = 0; i < 8192 && last.put('x'); ++i) last.flush();
    }
    struct statvfs s{};
    return statvfs(dir.c_str(), &s) == 0 && s.f_bavail == 0;
  }
  void Free() {
    std::filesystem::remove(dir + "/filler");
    std::filesystem::remove(dir + "/filler-end");
  }
};

}  // namespace smalldisk
