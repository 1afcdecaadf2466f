// Prints the executable's path as the platform gives it without an application object, for
// tests that run a copy of this program from folders with unusual names.
#include "plimo/platform/core/AppBase.h"
#include "plimo/platform/core/Exceptions.h"
#include "plimo/platform/core/Text.h"

#include <cstdio>

using namespace plimo;

int main() {
    try {
        std::printf("ok:%s\n", AnsiToUtf8(ExeFileName()).c_str());
    } catch (const EConvertError& e) {
        std::printf("error:%s\n", e.what());
    }
    return 0;
}
