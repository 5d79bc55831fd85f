#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace cv::test {

// Makes file permissions bind for the calling thread, as they do for a person on a Mac, even
// when the tests run as root: the thread's effective capabilities lose the override of file
// permissions until this is destroyed. Other threads keep theirs. Nothing changes for a user
// who is not root, whose permissions bind anyway.
class PermissionsBind {
  public:
    PermissionsBind() {
        if (::syscall(SYS_capget, &header_, data_) != 0 || !(data_[0].effective & override_))
            return;
        data_[0].effective &= ~override_;
        dropped_ = ::syscall(SYS_capset, &header_, data_) == 0;
    }
    ~PermissionsBind() {
        if (!dropped_)
            return;
        data_[0].effective |= override_;
        ::syscall(SYS_capset, &header_, data_);
    }
    PermissionsBind(const PermissionsBind&) = delete;
    PermissionsBind& operator=(const PermissionsBind&) = delete;

    // Whether a folder without write permission now refuses this thread's writes.
    bool binds() const {
        __user_cap_data_struct now[2] = {};
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capget, &header, now) == 0 && !(now[0].effective & override_);
    }

  private:
    static constexpr unsigned override_ = 1u << CAP_DAC_OVERRIDE;
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data_[2] = {};
    bool dropped_ = false;
};

}  // namespace cv::test
