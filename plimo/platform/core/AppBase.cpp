#include "plimo/platform/core/AppBase.h"

#include "plimo/platform/core/SysUtils.h"

#include <string>
#include <unistd.h>

namespace plimo {

TCustomApplication* Application = nullptr;

TCustomApplication::TCustomApplication() {
    Application = this;
}

TCustomApplication::~TCustomApplication() {
    if (Application == this)
        Application = nullptr;
}

AnsiString TCustomApplication::ExeName() const {
    return ExeFileName();
}

AnsiString ExeFileName() {
    std::string path(256, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0)
            throw Exception("The executable's path cannot be read.");
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            break;
        }
        path.resize(path.size() * 2); // the result may have been cut short
    }
    try {
        return FromNativePath(path);
    } catch (const EConvertError&) {
        throw EConvertError("The executable's path cannot be held in code page 932.");
    }
}

} // namespace plimo
