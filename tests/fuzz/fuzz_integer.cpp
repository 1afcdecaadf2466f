// StrToInt against the integer rules written out here: accepted texts give the model's value,
// rejected ones raise EConvertError naming the text. The store's ReadInteger agrees with both.
#include "FuzzCheck.h"
#include "plimo/store/Param.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using namespace plimo;

namespace {

// Checks StrToInt, TryStrToInt, IntToStr and the store's ReadInteger and WriteInteger against one
// expected result, which ModelInteger works out from the text alone, with nullopt standing for a
// rejected text. CheckConversion runs a conversion given as a callable and compares either its
// value or its EConvertError with that result, so the direct call and the one through the store
// share the same checks. An accepted value is also written out as decimal and read back.
std::optional<std::int32_t> ModelInteger(std::string_view S) {
    std::size_t i = 0;
    // Only leading spaces go: " 12" gives 12, while "12 " fails at the space in the digit loop.
    while (i < S.size() && S[i] == ' ')
        ++i;
    S.remove_prefix(i);

    int base = 10;
    bool negative = false;
    // The branches exclude one another, so a sign and a hex prefix cannot be combined: "-$10"
    // leaves "$10", whose "$" is no digit.
    if (S.starts_with("0x") || S.starts_with("0X")) {
        base = 16;
        S.remove_prefix(2);
    } else if (S.starts_with("$") || S.starts_with("x") || S.starts_with("X")) {
        base = 16;
        S.remove_prefix(1);
    } else if (S.starts_with("+") || S.starts_with("-")) {
        negative = S[0] == '-';
        S.remove_prefix(1);
    }
    if (S.empty())
        return std::nullopt;

    // Accumulate with a cap so that long runs of leading zeros stay legal.
    std::uint64_t value = 0;
    for (char c : S) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * static_cast<unsigned>(base) + digit;
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    // Hex may fill all 32 bits and wraps into the sign: "$FFFFFFFF" gives -1.
    if (base == 16)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    if (negative) {
        if (value > 2147483648ull)
            return std::nullopt;
        // Negated in 64 bits, because 2147483648 does not fit the 32-bit type though its negative
        // does.
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
    }
    if (value > 2147483647ull)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// "'%s' は整数ではありません" in CP932, spelled out in bytes.
std::string ModelMessage(std::string_view S) {
    return "'" + std::string(S) +
           "' \x82\xCD\x90\xAE\x90\x94\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
}

// MessageText is what the error should quote; it differs from Input only where the store reads its
// marker as an empty text. An exception other than EConvertError is not caught here.
void CheckConversion(std::string_view Input, std::string_view MessageText,
                     const std::optional<std::int32_t>& Expected, auto Convert) {
    try {
        std::int32_t value = Convert();
        if (!Expected || *Expected != value)
            fuzz::Dump("accepted", Input);
        FUZZ_CHECK(Expected.has_value(), "accepted a text the rules reject");
        FUZZ_CHECK(*Expected == value, "wrong value");
    } catch (const EConvertError& E) {
        if (Expected || E.Message() != ModelMessage(MessageText)) {
            fuzz::Dump("rejected", Input);
            fuzz::Dump("message", E.Message());
        }
        FUZZ_CHECK(!Expected.has_value(), "rejected a text the rules accept");
        FUZZ_CHECK(E.Message() == ModelMessage(MessageText), "wrong message");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    std::string_view input(reinterpret_cast<const char*>(Data), Size);
    std::optional<std::int32_t> expected = ModelInteger(input);

    CheckConversion(input, input, expected, [&] { return StrToInt(input); });
    std::int32_t tried = 0;
    FUZZ_CHECK(TryStrToInt(input, tried) == expected.has_value(), "TryStrToInt disagrees");
    if (expected) {
        FUZZ_CHECK(tried == *expected, "TryStrToInt gives another value");
        std::string decimal = IntToStr(*expected);
        FUZZ_CHECK(decimal == std::to_string(*expected), "IntToStr is not plain decimal");
        FUZZ_CHECK(StrToInt(decimal) == *expected, "the decimal text does not read back");
    }

    // Through the store: the value as an entry's text, where an empty text is stored as the
    // empty-value marker and converts as the empty text.
    if (input.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos) {
        TParameter store(nullptr);
        store.WriteText("N", AnsiString(input));
        std::optional<std::int32_t> viaStore = input == "\x1A" ? std::nullopt : expected;
        // "\x1A" is refused on either path; the difference is that the store's message quotes an
        // empty text.
        std::string_view shown = input == "\x1A" ? std::string_view() : input;
        // Written as "N" and read as "n", so the lookup must ignore case as well.
        CheckConversion(input, shown, viaStore, [&] { return store.ReadInteger("n"); });
        if (expected) {
            store.WriteInteger("N", *expected);
            FUZZ_CHECK(store.Strings(0) == "N=" + std::to_string(*expected),
                       "WriteInteger wrote another line");
        }
    }
    return 0;
}
