#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace TestSupport {

// A small file system of its own (tmpfs) mounted on a folder for the life of
// the object, so that a test can fill it and meet a full disk for real.
// Mounting needs the superuser; Mounted() is false otherwise, and WhyNot()
// says why, for the skip message.
class SmallDisk {
public:
    SmallDisk(const std::string& folder, std::size_t bytes) : m_folder(folder) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (::geteuid() != 0) {
            m_whyNot = "only the superuser can mount a small disk to fill";
            return;
        }
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            m_whyNot = std::string("a small tmpfs cannot be mounted here: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& WhyNot() const { return m_whyNot; }

    // Writes a filler file until the disk refuses more; true when it is full.
    bool Fill() {
        const std::string filler = m_folder + "/filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const std::vector<char> block(4096, 'x');
        bool full = false;
        // A short write fills the last block; the next one is refused.
        for (;;) {
            if (::write(fd, block.data(), block.size()) < 0) {
                full = errno == ENOSPC;
                break;
            }
        }
        ::close(fd);
        return full;
    }
    // Makes the whole disk read-only, as a write-protected share would be.
    bool MakeReadOnly() {
        return m_mounted && ::mount(nullptr, m_folder.c_str(), nullptr,
                                    MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }
    // Gives the room back.
    void Free() {
        std::error_code ec;
        std::filesystem::remove(m_folder + "/filler", ec);
    }

private:
    std::string m_folder;
    std::string m_whyNot;
    bool m_mounted = false;
};

} // namespace TestSupport
