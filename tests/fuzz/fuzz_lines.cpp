// Any bytes cut into lines: no line keeps CR, LF or NUL, the text written back is every line
// with CR LF after it, and cutting that text again gives the same lines.
#include "FuzzCheck.h"
#include "common/ModelLines.h"
#include "plimo/platform/core/StringList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace plimo;

namespace {

// Checks TStringList against ModelLines, which gives the expected lines for the same bytes. The
// entry point fills a list and compares it through CheckSame, compares its text with the expected
// lines put together by Joined, then fills a second list from that text and compares once more, so
// cutting and writing are held to one expected result.
std::string Joined(const std::vector<std::string>& Lines) {
    std::string text;
    for (const std::string& line : Lines)
        text.append(line).append("\r\n");
    return text;
}

void CheckSame(const TStringList& List, const std::vector<std::string>& Expected,
               std::string_view Input) {
    // The count is compared first, and a difference keeps the loop from starting, so Expected is
    // not indexed past its end.
    bool same = List.Count() == static_cast<int>(Expected.size());
    for (int i = 0; same && i < List.Count(); ++i)
        same = List.Strings(i) == Expected[static_cast<std::size_t>(i)];
    if (!same) {
        fuzz::Dump("input", Input);
        for (int i = 0; i < List.Count(); ++i)
            fuzz::Dump("  list line", List.Strings(i));
        for (const std::string& line : Expected)
            fuzz::Dump("  expected line", line);
    }
    FUZZ_CHECK(same, "lines differ from the file's rules");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    std::string_view input(reinterpret_cast<const char*>(Data), Size);
    std::vector<std::string> expected = ModelLines(input);

    TStringList list;
    // A line already in the list shows that SetText replaces the content; if it appended, the
    // count would be one too high.
    list.Add("left over from before");
    list.SetText(input);
    CheckSame(list, expected, input);
    for (int i = 0; i < list.Count(); ++i)
        FUZZ_CHECK(list.Strings(i).find_first_of(std::string_view("\r\n\0", 3)) ==
                       std::string_view::npos,
                   "a line holds CR, LF or NUL");

    std::string text = list.Text();
    if (text != Joined(expected)) {
        fuzz::Dump("input", input);
        fuzz::Dump("text", text);
    }
    FUZZ_CHECK(text == Joined(expected), "Text() is not every line followed by CR LF");

    TStringList again;
    again.SetText(text);
    CheckSame(again, expected, text);
    // Compared with text, not input, since input may use other line ends or lack the last one.
    FUZZ_CHECK(again.Text() == text, "the text does not come back byte for byte");
    return 0;
}
