// The real window from its embedded description, its parameter file in a scratch folder.
//
// The store's file is named after the running executable, here the test program. Each test
// gives Parameter1 its own scratch folder as Dir before the window is shown: Open then keeps
// that Dir (a non-empty Dir is never replaced) and derives only the file name, so the file is
// <scratch>/app_tests.ini and Panel1 still shows the real executable's path.
#pragma once

#include "UiTestMain.h"
#include "plimo/app/Frame.h"
#include "plimo/platform/core/SysUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace plimo;

// The file's first line, which the store writes.
inline const char* const FileHeader =
    "Plimo.exe 環境設定ファイル --- このファイルは、編集しないで下さい。";

// The values of the window's ten entries, in the file's order: by default what the first run
// writes at 96 dpi with the window left as designed. UTF-8.
struct TWindowEntries {
    std::string Left = "193", Top = "126", Width = "465", Height = "355", WindowState = "0";
    std::string Text = "東京都特許許可局"; // 適当な文字
    std::string FontName = "ＭＳ Ｐ明朝", FontSize = "18", FontStyle = "[fsBold,fsItalic]";
    std::string FontColor = "16711680";

    // The header and the ten entries' lines, UTF-8.
    std::vector<std::string> Utf8Lines() const;
    // The same as the file holds them: CP932, each ended by CR LF.
    std::string File() const;
};

class FrameTest : public ::testing::Test {
public:
    // The lines as CP932, each ended by CR LF, from lines written in UTF-8.
    static std::string Lines(std::initializer_list<const char*> Utf8Lines);

protected:
    void SetUp() override;
    void TearDown() override;

    // Creates FrameForm through the application object, bound to the scratch folder.
    void CreateWindow();
    // Creates it and shows it as the message loop would.
    void StartWindow();
    // Closes it as the user would; true when it closed.
    bool CloseWindow();
    // One run: start, let Act change the window, close.
    void RunOnce(const std::function<void()>& Act = {});

    std::string IniPath() const; // native path
    std::string ReadIni() const; // the file's bytes
    void WriteIni(const std::string& Bytes) const;

    uitest::TScratchDir Dir;
};
