// Faults that only a sick or an older file system gives, made by the kernel itself for one
// process through a seccomp filter: no unnamed files (O_TMPFILE), no exchange of two names, a
// flush of one descriptor that fails, flushes of whole file systems that do; and, through a
// supervising thread that the kernel asks about each call of a kind (seccomp's user
// notification), the Nth call of a kind that fails or waits for a word from the test, every
// call of the store interrupted once, as a signal would on a file system that answers signals,
// and a file that grows at every read.
// The process keeps them until it ends.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fault {

// One call of a kind, counted from 1 in the process, that fails with Error, or with Error 0
// waits: it prints "held NAME N" and goes on once a byte comes on standard input.
struct TNth {
    std::string Call;
    int Nth = 0;
    int Error = 0;
};

struct TDenials {
    bool TmpFile = false;  // openat with O_TMPFILE: EOPNOTSUPP, as on a file system without it
    int ExchangeError = 0; // renameat2 with RENAME_EXCHANGE: EINVAL is NFS's "cannot"
    int FsyncFd = -1;      // fsync of this descriptor fails with FsyncError
    int FsyncError = EIO;
    bool Syncfs = false;    // syncfs: EIO
    std::vector<TNth> Nth;  // "renameat2#2=EIO", "renameat2#1=hold"
    bool Interrupt = false; // "eintr": each call of the store's kinds fails once with EINTR
    std::string GrowCall;   // "pread64+=FILE": each such call first adds a line to FILE
    std::string Grown;
};

// The calls that the store makes on files, by the names the kernel gives them.
inline const std::map<std::string, long>& FileCalls() {
    static const std::map<std::string, long> calls{
        {"openat", __NR_openat},
        {"newfstatat", __NR_newfstatat},
        {"fstat", __NR_fstat},
        {"fsync", __NR_fsync},
        {"fdatasync", __NR_fdatasync},
        {"linkat", __NR_linkat},
        {"renameat2", __NR_renameat2},
        {"renameat", __NR_renameat},
        {"unlinkat", __NR_unlinkat},
        {"fchmod", __NR_fchmod},
        {"fchown", __NR_fchown},
        {"flistxattr", __NR_flistxattr},
        {"fgetxattr", __NR_fgetxattr},
        {"fsetxattr", __NR_fsetxattr},
        {"fremovexattr", __NR_fremovexattr},
        {"flock", __NR_flock},
        {"read", __NR_read},
        {"write", __NR_write},
        {"pread64", __NR_pread64},
        {"readlinkat", __NR_readlinkat},
        {"syncfs", __NR_syncfs},
    };
    return calls;
}

inline int ErrorNamed(const std::string& Name) {
    static const std::map<std::string, int> errors{
        {"EIO", EIO},       {"EROFS", EROFS},   {"ENOSPC", ENOSPC},   {"EDQUOT", EDQUOT},
        {"EINVAL", EINVAL}, {"EINTR", EINTR},   {"ENOTSUP", ENOTSUP}, {"ENOSYS", ENOSYS},
        {"EPERM", EPERM},   {"EACCES", EACCES}, {"hold", 0}};
    auto found = errors.find(Name);
    return found == errors.end() ? -1 : found->second;
}

// "tmpfile,exchange[=ERR],fsync=N[:ERR],syncfs,CALL#N=ERR|hold,eintr,read+=FILE" (or pread64)
// and any part of it; false for anything else.
inline bool ParseDenials(const std::string& Text, TDenials& D) {
    for (std::size_t at = 0; at < Text.size();) {
        std::size_t end = Text.find(',', at);
        std::string part = Text.substr(at, end == std::string::npos ? end : end - at);
        std::size_t hash = part.find('#'), equals = part.find('=');
        if (part == "tmpfile") {
            D.TmpFile = true;
        } else if (part == "exchange") {
            D.ExchangeError = EINVAL;
        } else if (part.rfind("exchange=", 0) == 0) {
            D.ExchangeError = ErrorNamed(part.substr(9));
            if (D.ExchangeError <= 0)
                return false;
        } else if (part == "syncfs") {
            D.Syncfs = true;
        } else if (part == "eintr") {
            D.Interrupt = true;
        } else if (part.rfind("fsync=", 0) == 0 && part.size() > 6) {
            std::size_t colon = part.find(':');
            D.FsyncFd = std::stoi(part.substr(6, colon - 6));
            if (colon != std::string::npos &&
                (D.FsyncError = ErrorNamed(part.substr(colon + 1))) <= 0)
                return false;
        } else if (std::size_t plus = part.find("+="); plus != std::string::npos) {
            D.GrowCall = part.substr(0, plus);
            D.Grown = part.substr(plus + 2);
            if (D.GrowCall != "read" && D.GrowCall != "pread64")
                return false;
        } else if (hash != std::string::npos && equals != std::string::npos && hash < equals) {
            TNth nth{part.substr(0, hash), std::atoi(part.substr(hash + 1).c_str()),
                     ErrorNamed(part.substr(equals + 1))};
            if (!FileCalls().count(nth.Call) || nth.Nth <= 0 || nth.Error < 0)
                return false;
            D.Nth.push_back(nth);
        } else {
            return false;
        }
        at = end == std::string::npos ? Text.size() : end + 1;
    }
    return true;
}

#if defined(__x86_64__)
#define PLIMO_FILTER_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define PLIMO_FILTER_ARCH AUDIT_ARCH_AARCH64
#endif

#ifdef PLIMO_FILTER_ARCH

// Answers the kernel's questions about the calls that the filter hands it, on a thread that was
// started before the filter, so that its own calls pass.
class TSupervisor {
public:
    explicit TSupervisor(const TDenials& D) : FDenials(D) {
        FThread = std::thread([this] { Run(); });
        FThread.detach(); // the process's end ends it
    }
    void Start(int Listener) {
        FListener.store(Listener);
        FListener.notify_one();
    }

private:
    void Run() {
        FListener.wait(-1);
        const int fd = FListener.load();
        seccomp_notif_sizes sizes{};
        if (::syscall(__NR_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0)
            return;
        std::vector<char> in(std::max<std::size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)));
        std::vector<char> out(
            std::max<std::size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)));
        for (;;) {
            std::memset(in.data(), 0, in.size());
            auto* request = reinterpret_cast<seccomp_notif*>(in.data());
            if (::ioctl(fd, SECCOMP_IOCTL_NOTIF_RECV, request) != 0) {
                if (errno == EINTR || errno == ENOENT)
                    continue;
                return;
            }
            std::memset(out.data(), 0, out.size());
            auto* response = reinterpret_cast<seccomp_notif_resp*>(out.data());
            response->id = request->id;
            const int error = Decide(request->data);
            if (error)
                response->error = -error;
            else
                response->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            (void)::ioctl(fd, SECCOMP_IOCTL_NOTIF_SEND, response);
        }
    }

    // The error that this call fails with, or 0 to let it run.
    int Decide(const seccomp_data& Call) {
        const int nth = ++FCounts[Call.nr];
        for (const TNth& rule : FDenials.Nth) {
            if (FileCalls().at(rule.Call) != Call.nr || rule.Nth != nth)
                continue;
            if (rule.Error)
                return rule.Error;
            std::string held = "held " + rule.Call + " " + std::to_string(nth) + "\n";
            (void)!::write(1, held.data(), held.size());
            char go;
            (void)!::read(0, &go, 1);
            return 0;
        }
        // The standard streams are the test's, not the store's.
        if ((Call.nr == __NR_read || Call.nr == __NR_write) && Call.args[0] <= 2)
            return 0;
        if (!FDenials.GrowCall.empty() && FileCalls().at(FDenials.GrowCall) == Call.nr) {
            int grown = ::open(FDenials.Grown.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            (void)!::write(grown, "Grown=1\r\n", 9);
            ::close(grown);
        }
        if (!FDenials.Interrupt)
            return 0;
        // A call tried again right after its interruption goes through; any other is interrupted.
        std::vector<std::uint64_t> key{static_cast<std::uint64_t>(Call.nr)};
        key.insert(key.end(), std::begin(Call.args), std::end(Call.args));
        if (key == FInterrupted) {
            FInterrupted.clear();
            return 0;
        }
        FInterrupted = key;
        return EINTR;
    }

    TDenials FDenials;
    std::atomic<int> FListener{-1};
    std::map<int, int> FCounts;
    std::vector<std::uint64_t> FInterrupted;
    std::thread FThread;
};

#endif

// Whether a thread of the process answers for some of its calls. A leak check at exit stops
// every thread, that one too, and then makes calls of its own that wait for it: such a process
// leaves with LeaveSupervised.
inline bool& SupervisedCalls() {
    static bool supervised = false;
    return supervised;
}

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
    if (D.ExchangeError)
        rule(__NR_renameat2, 4, BPF_JSET, RENAME_EXCHANGE, static_cast<unsigned>(D.ExchangeError));
    if (D.FsyncFd >= 0)
        rule(__NR_fsync, 0, BPF_JEQ, static_cast<unsigned>(D.FsyncFd),
             static_cast<unsigned>(D.FsyncError));
    if (D.Syncfs)
        rule(__NR_syncfs, 0, BPF_JGE, 0, EIO); // any descriptor
    // The calls that the supervisor decides: those named in a rule, or all the store's.
    std::vector<long> supervised;
    for (const auto& [name, nr] : FileCalls()) {
        bool named = D.Interrupt || D.GrowCall == name;
        for (const TNth& n : D.Nth)
            named = named || n.Call == name;
        if (named)
            supervised.push_back(nr);
    }
    if (!supervised.empty()) {
        f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, Nr));
        for (long nr : supervised) {
            f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 1));
            f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
        }
    }
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog program{static_cast<unsigned short>(f.size()), f.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    if (supervised.empty())
        return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
    static TSupervisor* supervisor = new TSupervisor(D); // lives as long as the filter
    SupervisedCalls() = true;
    long listener = ::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER,
                              SECCOMP_FILTER_FLAG_NEW_LISTENER, &program);
    if (listener < 0)
        return false;
    supervisor->Start(static_cast<int>(listener));
    return true;
#else
    (void)D;
    errno = ENOSYS;
    return false;
#endif
}

// Ends the process with Status: at once where its calls are supervised, its output flushed.
inline int LeaveSupervised(int Status) {
    if (SupervisedCalls()) {
        (void)std::fflush(nullptr);
        ::_exit(Status);
    }
    return Status;
}

} // namespace fault
