// The save's walk down a path, one part at a time on folder descriptors, following only the
// links that the rule allows.
#include "plimo/platform/core/internal/PathWalk.h"

#include <cerrno>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace plimo {

namespace {

constexpr int MaxLinks = 40; // as the kernel's own limit

// Pushes the parts of Path so that the first comes off the back first. A path ending in "/"
// names a folder: a final "." says so.
void PushParts(std::vector<std::string>& Rest, std::string_view Path) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < Path.size();) {
        std::size_t end = Path.find('/', at);
        if (end == std::string_view::npos)
            end = Path.size();
        if (end > at)
            parts.emplace_back(Path.substr(at, end - at));
        at = end + 1;
    }
    if (!Path.empty() && Path.back() == '/')
        parts.emplace_back(".");
    Rest.insert(Rest.end(), parts.rbegin(), parts.rend());
}

// A link is followed only when it is the saver's own or root's: anyone else who may write a
// folder on the way (a shared group's folder, /tmp, the folder of another user that root saves
// in) could have planted it to aim the save at a file of the saver's.
bool MayFollow(const struct stat& Link) noexcept {
    return Link.st_uid == ::geteuid() || Link.st_uid == 0;
}

// Whether the link at Name is still the one examined as Link, so that what ReadLink read is
// its target: a link cannot be changed, only replaced by another.
bool StillTheLink(int Folder, const std::string& Name, const struct stat& Link) noexcept {
    struct stat now {};
    return StatAt(Folder, Name.c_str(), &now) == 0 && S_ISLNK(now.st_mode) && SameFile(now, Link) &&
           now.st_uid == Link.st_uid;
}

bool ReadLink(int Folder, const std::string& Name, const struct stat& Link, std::string& Target) {
    Target.assign(static_cast<std::size_t>(Link.st_size > 0 ? Link.st_size : 255) + 1, '\0');
    for (;;) {
        ssize_t n = Retried(
            [&] { return ::readlinkat(Folder, Name.c_str(), Target.data(), Target.size()); });
        if (n < 0)
            return false;
        if (static_cast<std::size_t>(n) < Target.size()) {
            Target.resize(static_cast<std::size_t>(n));
            return !Target.empty();
        }
        Target.resize(Target.size() * 2);
    }
}

// Puts the target of the link Link, at Part in Folder, before the parts still to walk, if the
// link may be followed; an absolute target starts again at the root. False, with errno.
bool FollowLink(TFd& Folder, const std::string& Part, const struct stat& Link, int& Links,
                std::vector<std::string>& Rest) {
    if (++Links > MaxLinks) {
        errno = ELOOP;
        return false;
    }
    if (!MayFollow(Link)) {
        errno = EACCES;
        return false;
    }
    std::string target;
    if (!ReadLink(Folder.Get(), Part, Link, target))
        return false;
    if (!StillTheLink(Folder.Get(), Part, Link)) {
        errno = EAGAIN; // swapped meanwhile: the target read may be another link's
        return false;
    }
    if (target[0] == '/' && !(Folder = StartFolder(target)).Valid())
        return false;
    PushParts(Rest, target);
    return true;
}

// The walk's end: the file's folder and name, and what is there (Info), if anything.
bool Arrive(TWalkEnd& End, TFd Folder, std::string Name, const struct stat* Info) noexcept {
    End.Folder = std::move(Folder);
    End.Name = std::move(Name);
    End.Exists = Info != nullptr;
    if (Info)
        End.Info = *Info;
    return true;
}

} // namespace

bool WalkTo(const std::string& Path, TWalkEnd& End) {
    std::vector<std::string> rest;
    PushParts(rest, Path);
    TFd folder = StartFolder(Path);
    if (!folder.Valid())
        return false;
    int links = 0;
    while (!rest.empty()) {
        std::string part = std::move(rest.back());
        rest.pop_back();
        const bool last = rest.empty();
        struct stat info {};
        if (part == "." || part == "..") {
            if (last) {
                errno = EISDIR;
                return false;
            }
            if (part == ".." && !Enter(folder, ".."))
                return false;
        } else if (StatAt(folder.Get(), part.c_str(), &info) != 0) {
            if (!last || errno != ENOENT)
                return false;
            return Arrive(End, std::move(folder), std::move(part), nullptr);
        } else if (S_ISLNK(info.st_mode)) {
            if (!FollowLink(folder, part, info, links, rest))
                return false;
        } else if (last) {
            return Arrive(End, std::move(folder), std::move(part), &info);
        } else if (!Enter(folder, part.c_str(), O_NOFOLLOW)) {
            return false;
        }
    }
    errno = ENOENT;
    return false;
}

} // namespace plimo
