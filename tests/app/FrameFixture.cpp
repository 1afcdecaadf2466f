/*
 * Carries one real window through its life for the window tests: created, shown, closed,
 * destroyed. CreateWindow is the first stage, StartWindow adds the show and RunOnce a whole run,
 * so a test stops at the stage it wants to examine. IniPath gives the one path that ReadIni and
 * WriteIni use, which lets a test prepare the file before a run and compare its bytes afterwards.
 * FrameForm, the list of boxes and the box's answer are shared by the tests, so SetUp and TearDown
 * put them back.
 */
#include "FrameFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

void FrameTest::SetUp() {
    RegisterParamClasses(); // as the program's start-up does
    RegisterFrameClasses();
    uitest::Boxes().clear();
    uitest::BoxAnswer() = TErrorBoxAnswer::Ok;
}

void FrameTest::TearDown() {
    // A test may end with its window still open; destroying it must also clear FrameForm, as the
    // next line checks.
    if (FrameForm)
        uitest::App().DestroyForm(FrameForm);
    EXPECT_EQ(FrameForm, nullptr);
}

void FrameTest::CreateWindow() {
    uitest::App().CreateForm(FrameForm, FrameFormDescription, "Frame.form");
    FrameForm->Parameter1->SetDir(FromNativePath(Dir.Path()));
}

void FrameTest::StartWindow() {
    CreateWindow();
    FrameForm->Show();
    uitest::ProcessEvents();
}

bool FrameTest::CloseWindow() {
    bool Closed = FrameForm->Close();
    uitest::ProcessEvents();
    return Closed;
}

void FrameTest::RunOnce(const std::function<void()>& Act) {
    StartWindow();
    // The default Act is empty, and calling an empty std::function would throw.
    if (Act)
        Act();
    EXPECT_TRUE(CloseWindow());
    uitest::App().DestroyForm(FrameForm);
}

std::string FrameTest::IniPath() const {
    return ToNativePath(
        JoinPath(FromNativePath(Dir.Path()), DefaultFileName(uitest::App().ExeName())));
}

std::string FrameTest::ReadIni() const {
    std::ifstream In(IniPath(), std::ios::binary);
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
}

void FrameTest::WriteIni(const std::string& Bytes) const {
    // Opening truncates, so Bytes becomes the whole file; binary mode keeps each CR LF as given.
    std::ofstream(IniPath(), std::ios::binary) << Bytes;
}

std::vector<std::string> TWindowEntries::Utf8Lines() const {
    return {FileHeader,
            "Left=" + Left,
            "Top=" + Top,
            "Width=" + Width,
            "Height=" + Height,
            "WindowState=" + WindowState,
            "適当な文字=" + Text,
            "FontName=" + FontName,
            "FontSize=" + FontSize,
            "FontStyle=" + FontStyle,
            "FontColor=" + FontColor};
}

std::string TWindowEntries::File() const {
    std::string bytes;
    for (const std::string& line : Utf8Lines())
        bytes += Utf8ToAnsi(line) + "\r\n";
    return bytes;
}

std::string FrameTest::Lines(std::initializer_list<const char*> Utf8Lines) {
    std::string Result;
    for (const char* L : Utf8Lines)
        Result += Utf8ToAnsi(L) + "\r\n";
    return Result;
}
