// Faults that only a sick or an older file system gives, made by the kernel itself for one
// process through a seccomp filter: no unnamed files (O_TMPFILE), no exchange of two names, a
// flush of one descriptor that fails with EIO, and flushes of whole file systems that do. The
// process keeps them until it ends.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace fault {

struct TDenials {
    bool TmpFile = false;  // openat with O_TMPFILE: EOPNOTSUPP, as on a file system without it
    bool Exchange = false; // renameat2 with RENAME_EXCHANGE: EINVAL, as on NFS
    int FsyncFd = -1;      // fsync of this descriptor: EIO
    bool Syncfs = false;   // syncfs: EIO
};

// "tmpfile,exchange,fsync=N,syncfs" and any part of it; false for anything else.
inline bool ParseDenials(const std::string& Text, TDenials& D) {
    for (std::size_t at = 0; at < Text.size();) {
        std::size_t end = Text.find(',', at);
        std::string part = Text.substr(at, end == std::string::npos ? end : end - at);
        if (part == "tmpfile")
            D.TmpFile = true;
        else if (part == "exchange")
            D.Exchange = true;
        else if (part == "syncfs")
            D.Syncfs = true;
        else if (part.rfind("fsync=", 0) == 0 && part.size() > 6)
            D.FsyncFd = std::stoi(part.substr(6));
        else
            return false;
        at = end == std::string::npos ? Text.size() : end + 1;
    }
    return true;
}

#if defined(__x86_64__)
#define PLIMO_FILTER_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define PLIMO_FILTER_ARCH AUDIT_ARCH_AARCH64
#endif

// Installs the filter; false (with errno) where seccomp is not at hand.
inline bool Deny(const TDenials& D) {
#ifdef PLIMO_FILTER_ARCH
    constexpr unsigned Nr = offsetof(seccomp_data, nr);
    // The low half of a 64-bit argument, on these little-endian machines.
    auto arg = [](unsigned I) { return unsigned(offsetof(seccomp_data, args) + 8 * I); };
    std::vector<sock_filter> f{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PLIMO_FILTER_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // Syscall Call whose argument Arg has any of Bits (Test BPF_JSET) or equals them (BPF_JEQ).
    auto rule = [&](unsigned Call, unsigned Arg, unsigned Test, unsigned Bits, unsigned Error) {
        f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, Nr));
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Call, 0, 3));
        f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg(Arg)));
        f.push_back(BPF_JUMP(BPF_JMP | Test | BPF_K, Bits, 0, 1));
        f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (Error & SECCOMP_RET_DATA)));
    };
    if (D.TmpFile)
        rule(__NR_openat, 2, BPF_JSET, O_TMPFILE & ~O_DIRECTORY, EOPNOTSUPP);
    if (D.Exchange)
        rule(__NR_renameat2, 4, BPF_JSET, RENAME_EXCHANGE, EINVAL);
    if (D.FsyncFd >= 0)
        rule(__NR_fsync, 0, BPF_JEQ, static_cast<unsigned>(D.FsyncFd), EIO);
    if (D.Syncfs)
        rule(__NR_syncfs, 0, BPF_JGE, 0, EIO); // any descriptor
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog program{static_cast<unsigned short>(f.size()), f.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    (void)D;
    errno = ENOSYS;
    return false;
#endif
}

} // namespace fault
