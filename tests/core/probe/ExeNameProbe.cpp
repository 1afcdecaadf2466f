// Prints what the application object gives as the executable's path, for tests that run a copy
// of this program from folders with unusual names.
#include "platform/core/AppBase.h"
#include "platform/core/SysUtils.h"

#include <cstdio>

int main() {
    TCustomApplication app;
    try {
        std::printf("ok:%s\n", AnsiToUtf8(app.ExeName()).c_str());
    } catch (const EConvertError& e) {
        std::printf("error:%s\n", e.what());
    }
    return 0;
}
