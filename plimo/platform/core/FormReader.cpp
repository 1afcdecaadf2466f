/*
 * Turns the text of a form description into live components in a single pass. Scan cuts the text
 * into tokens, ReadBody tells properties from nested objects, and ReadProperty writes each value
 * as soon as its line is complete. ReadBody and ReadChild call each other for nested objects, and
 * LoadAll follows once the whole text has been accepted. The methods share one text position, one
 * line count and one token of lookahead, so tokens must be taken strictly in order. A failure
 * leaves as an exception, on which Run undoes the creations, using the fields noted in FCreated.
 */
#include "plimo/platform/core/FormReader.h"

#include <climits>
#include <cstdint>
#include <string>
#include <utility>

namespace plimo {

namespace {

// Deeper than any real form; keeps hostile input from exhausting the stack.
constexpr int MaxDepth = 64;

enum class TTokenKind { Ident, Number, String, Symbol, EndOfLine, EndOfText };

// Text is a view into the caller's description, not a copy, so a token is good only while that
// text lives.
struct TToken {
    TTokenKind Kind = TTokenKind::EndOfText;
    std::string_view Text; // Ident, Number: as written; String: between the quotes; Symbol: itself
    int Line = 0;

    bool IsSymbol(char C) const {
        return Kind == TTokenKind::Symbol && Text.size() == 1 && Text[0] == C;
    }
    bool EndsLine() const { return Kind == TTokenKind::EndOfLine || Kind == TTokenKind::EndOfText; }
};

bool IsIdentStart(char C) noexcept {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}
bool IsIdentChar(char C) noexcept {
    return IsIdentStart(C) || (C >= '0' && C <= '9');
}
bool IsDigit(char C) noexcept {
    return C >= '0' && C <= '9';
}

class TReader {
public:
    TReader(TComponent& Root, std::string_view Text, std::string_view Source)
        : FRoot(Root), FText(Text), FSource(Source) {
        // A byte order mark is passed over here because Scan would refuse its bytes; substr on a
        // shorter text gives a shorter view and does not throw.
        if (FText.substr(0, 3) == "\xEF\xBB\xBF")
            FPos = 3;
    }

    void Run() {
        const AnsiString oldName = FRoot.Name();
        const int before = FRoot.ComponentCount();
        try {
            FRoot.SetLoading(true);
            ReadRoot();
            LoadAll();
        } catch (...) {
            Undo(oldName, before);
            throw;
        }
    }

private:
    struct TCreated {
        TComponent* Component;
        AnsiString Name;
        int Line;
        bool HasField;
    };

    TComponent& FRoot;
    std::string_view FText;
    std::string_view FSource;
    std::size_t FPos = 0;
    // The line of the next unread character. A peeked line end has already moved it on, so errors
    // about a token use the line kept in the token.
    int FLine = 1;
    TToken FPeeked;
    bool FHasPeeked = false;
    int FRootLine = 1;
    std::vector<TCreated> FCreated;

    // EReadError is itself an Exception, so a call to this inside a try block that catches
    // Exception would be wrapped and given a second line number.
    [[noreturn]] void Fail(int Line, std::string_view What) const {
        std::string message(FSource);
        message += " line ";
        message += std::to_string(Line);
        message += ": ";
        message.append(What);
        throw EReadError(std::move(message));
    }

    // ---- Tokens ----

    // The next token: blanks and "//" comments skipped, then one line end, identifier, number,
    // string or symbol.
    TToken Scan() {
        SkipBlanksAndComments();
        if (FPos >= FText.size())
            return {TTokenKind::EndOfText, {}, FLine};
        const char c = FText[FPos];
        if (c == '\n')
            return ScanLineEnd();
        if (IsIdentStart(c))
            return ScanRun(TTokenKind::Ident);
        // The whole run, so that "12ab" is one bad number and not 12 followed by "ab".
        if (IsDigit(c) || c == '-' || c == '$')
            return ScanRun(TTokenKind::Number);
        if (c == '\'')
            return ScanString();
        if (c == '=' || c == ':' || c == '.' || c == '[' || c == ']' || c == ',' || c == '+')
            return {TTokenKind::Symbol, FText.substr(FPos++, 1), FLine};
        FailUnexpected(c);
    }

    // A carriage return counts as a blank, so CRLF text reads like LF text. A comment stops short
    // of its line end, which still becomes a token. A single slash is left for Scan to refuse.
    void SkipBlanksAndComments() {
        while (FPos < FText.size()) {
            const char c = FText[FPos];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++FPos;
            } else if (c == '/' && FPos + 1 < FText.size() && FText[FPos + 1] == '/') {
                while (FPos < FText.size() && FText[FPos] != '\n')
                    ++FPos;
            } else {
                return;
            }
        }
    }

    TToken ScanLineEnd() {
        const TToken t{TTokenKind::EndOfLine, FText.substr(FPos++, 1), FLine};
        if (FLine < INT_MAX)
            ++FLine;
        return t;
    }

    // The first character, then every identifier character after it.
    TToken ScanRun(TTokenKind Kind) {
        // The first character is taken unchecked, which is how "-" and "$" get into a number. A
        // point ends the run: "1.5" gives the number 1, then a symbol that ExpectLineEnd refuses.
        const std::size_t start = FPos++;
        while (FPos < FText.size() && IsIdentChar(FText[FPos]))
            ++FPos;
        return {Kind, FText.substr(start, FPos - start), FLine};
    }

    // Between single quotes on one line; two quotes stand for one and are undone later.
    TToken ScanString() {
        // The text starts after the opening quote and keeps doubled quotes as written: 'it''s'
        // yields it''s, which AppendUnquoted makes into it's.
        const std::size_t start = ++FPos;
        for (;;) {
            if (FPos >= FText.size() || FText[FPos] == '\n')
                Fail(FLine, "unterminated string");
            if (FText[FPos] == '\'') {
                if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
                    FPos += 2;
                    continue;
                }
                break;
            }
            ++FPos;
        }
        // The length is worked out before FPos moves past the closing quote: for 'ab' at position
        // 0, start is 1 and FPos 3, so the length is 2 and reading goes on at 4.
        return {TTokenKind::String, FText.substr(start, FPos++ - start), FLine};
    }

    [[noreturn]] void FailUnexpected(char C) const {
        // Without the cast a byte such as $E3 could be negative where char is signed, and the
        // shift below would index before the table.
        const auto byte = static_cast<unsigned char>(C);
        if (byte > 0x20 && byte < 0x7F)
            Fail(FLine, std::string("unexpected character '") + C + "'");
        static const char hex[] = "0123456789ABCDEF";
        Fail(FLine, std::string("unexpected byte $") + hex[byte >> 4] + hex[byte & 15]);
    }

    TToken Next() {
        if (FHasPeeked) {
            FHasPeeked = false;
            return FPeeked;
        }
        return Scan();
    }

    const TToken& Peek() {
        if (!FHasPeeked) {
            FPeeked = Scan();
            FHasPeeked = true;
        }
        return FPeeked;
    }

    TToken NextSkippingBlankLines() {
        TToken t = Next();
        while (t.Kind == TTokenKind::EndOfLine)
            t = Next();
        return t;
    }

    std::string_view ExpectIdent(std::string_view What) {
        TToken t = Next();
        if (t.Kind != TTokenKind::Ident)
            Fail(t.Line, std::string("expected ") + std::string(What));
        return t.Text;
    }

    void ExpectSymbol(char C) {
        TToken t = Next();
        if (!t.IsSymbol(C))
            Fail(t.Line, std::string("expected '") + C + "'");
    }

    // Also takes the line end. Taking the end of the text loses nothing, because Scan gives the
    // same token again.
    void ExpectLineEnd() {
        TToken t = Next();
        if (!t.EndsLine())
            Fail(t.Line, "unexpected text at the end of the line");
    }

    // ---- Values ----

    std::int64_t ParseInteger(const TToken& T) const {
        std::string_view s = T.Text;
        const bool negative = !s.empty() && s[0] == '-';
        const bool isHex = !s.empty() && s[0] == '$';
        if (negative || isHex)
            s.remove_prefix(1);
        const unsigned base = isHex ? 16 : 10;
        // Magnitude limit: INT64_MAX, or INT64_MAX + 1 for a negative decimal.
        const std::uint64_t limit = static_cast<std::uint64_t>(INT64_MAX) + (negative ? 1 : 0);
        std::uint64_t value = 0;
        // A lone "-" or "$" ends up here, and so does "-$10", which Scan cuts off after the minus
        // sign.
        if (s.empty())
            Fail(T.Line, "bad integer " + QuoteName(T.Text));
        for (char c : s) {
            unsigned digit;
            if (IsDigit(c))
                digit = static_cast<unsigned>(c - '0');
            else if (isHex && c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else if (isHex && c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else
                Fail(T.Line, "bad integer " + QuoteName(T.Text));
            // Tested before the multiplication, so value cannot wrap. After 922337203685477580 a
            // digit 8 passes for a negative number, (limit - 8) / 10 being the same, but not for a
            // positive one, where it is 922337203685477579.
            if (value > (limit - digit) / base)
                Fail(T.Line, "integer out of range " + QuoteName(T.Text));
            value = value * base + digit;
        }
        if (negative)
            return value == static_cast<std::uint64_t>(INT64_MAX) + 1
                       ? INT64_MIN
                       : -static_cast<std::int64_t>(value);
        // Hexadecimal is not wrapped to a negative here: $FFFFFFFF gives 4294967295, where
        // StrToInt gives -1.
        return static_cast<std::int64_t>(value);
    }

    static void AppendUnquoted(std::string& To, std::string_view Raw) {
        for (std::size_t i = 0; i < Raw.size(); ++i) {
            To += Raw[i];
            if (Raw[i] == '\'')
                ++i; // the lexer only lets quotes through in pairs
        }
    }

    TFormValue ReadValue(std::string_view Prop, int Line) {
        TFormValue v;
        v.Line = Line;
        TToken t = Next();
        switch (t.Kind) {
        case TTokenKind::Number:
            v.Kind = TFormValue::TKind::Integer;
            v.Integer = ParseInteger(t);
            return v;
        case TTokenKind::Ident:
            v.Kind = TFormValue::TKind::Ident;
            v.Text = AnsiString(t.Text);
            return v;
        case TTokenKind::String: {
            // The pieces are joined as UTF-8 and converted once, so a character whose bytes are
            // split between two pieces still comes out whole.
            std::string utf8;
            AppendUnquoted(utf8, t.Text);
            // The pieces must stand on one line: after 'a' + a line break is a token that is no
            // string, and the read fails.
            while (Peek().IsSymbol('+')) {
                Next();
                TToken more = Next();
                if (more.Kind != TTokenKind::String)
                    Fail(more.Line, "expected a string after '+'");
                AppendUnquoted(utf8, more.Text);
            }
            v.Kind = TFormValue::TKind::String;
            try {
                v.Text = Utf8ToAnsi(utf8);
            } catch (const EConvertError&) {
                Fail(Line, "a string that is not UTF-8 or that CP932 cannot hold");
            }
            return v;
        }
        case TTokenKind::Symbol:
            if (t.IsSymbol('[')) {
                v.Kind = TFormValue::TKind::Set;
                // The empty set is settled before the loop, which wants an identifier after "["
                // and after each comma; "[fsBold,]" is therefore refused.
                if (Peek().IsSymbol(']')) {
                    Next();
                    return v;
                }
                for (;;) {
                    TToken item = Next();
                    if (item.Kind != TTokenKind::Ident)
                        Fail(item.Line, "expected an identifier in the set");
                    v.Items.emplace_back(item.Text);
                    TToken sep = Next();
                    if (sep.IsSymbol(']'))
                        return v;
                    if (!sep.IsSymbol(','))
                        Fail(sep.Line, "expected ',' or ']' in the set");
                }
            }
            break;
        default:
            break;
        }
        Fail(t.Line, "expected a value for " + QuoteName(Prop));
    }

    // ---- Objects ----

    void ReadRoot() {
        TToken t = NextSkippingBlankLines();
        if (t.Kind != TTokenKind::Ident || !SameText(t.Text, "object"))
            Fail(t.Line, "expected 'object'");
        FRootLine = t.Line;
        const std::string_view name = ExpectIdent("a component name");
        ExpectSymbol(':');
        const std::string_view className = ExpectIdent("a class name");
        ExpectLineEnd();
        const std::string& rootClass = FRoot.ClassInfo().Name();
        if (!SameText(className, rootClass))
            Fail(FRootLine,
                 "the outer object is of class " + QuoteName(className) + ", not " + rootClass);
        FRoot.SetName(AnsiString(name));
        ReadBody(FRoot, 1, name, FRootLine);
        t = NextSkippingBlankLines();
        if (t.Kind != TTokenKind::EndOfText)
            Fail(t.Line, "text after the final 'end'");
    }

    // Properties and nested objects up to the object's "end".
    void ReadBody(TComponent& Instance, int Depth, std::string_view Name, int Line) {
        for (;;) {
            TToken t = Next();
            if (t.Kind == TTokenKind::EndOfLine)
                continue;
            // Reported at the line where the object began, as the end of the text says little
            // about which "end" is absent.
            if (t.Kind == TTokenKind::EndOfText)
                Fail(Line, "object " + QuoteName(Name) + " has no 'end'");
            if (t.Kind != TTokenKind::Ident)
                Fail(t.Line, "expected a property, 'object' or 'end'");
            // A property may be called "end" or "object"; the "=" or "." tells.
            if (Peek().IsSymbol('=') || Peek().IsSymbol('.')) {
                ReadProperty(Instance, t);
            } else if (SameText(t.Text, "end")) {
                ExpectLineEnd();
                return;
            } else if (SameText(t.Text, "object")) {
                ReadChild(Instance, Depth + 1, t.Line);
            } else {
                Fail(t.Line, "expected '=' after " + QuoteName(t.Text));
            }
        }
    }

    // First, the start of the property's name, was already taken by ReadBody. A dotted name is put
    // together and looked up as one: "Font . Style" becomes "Font.Style".
    void ReadProperty(TComponent& Instance, const TToken& First) {
        std::string prop(First.Text);
        while (Peek().IsSymbol('.')) {
            Next();
            prop += '.';
            prop.append(ExpectIdent("a property name after '.'"));
        }
        ExpectSymbol('=');
        const TFormValue value = ReadValue(prop, First.Line);
        // Checked before the write, so a line with stray text after its value changes nothing.
        ExpectLineEnd();
        const TClassInfo& info = Instance.ClassInfo();
        const TPropInfo* p = info.FindProperty(prop);
        if (!p || !p->Write)
            Fail(First.Line, "unknown property " + QuoteName(prop) + " of " + info.Name());
        // Only errors derived from Exception get the line added; others pass through as they are,
        // and Run still undoes the work.
        try {
            p->Write(Instance, value, FRoot);
        } catch (const Exception& e) {
            Fail(First.Line,
                 "property " + QuoteName(prop) + " of " + info.Name() + ": " + e.Message());
        }
    }

    void ReadChild(TComponent& Parent, int Depth, int Line) {
        if (Depth > MaxDepth)
            Fail(Line, "objects nested deeper than " + std::to_string(MaxDepth) + " levels");
        const std::string_view name = ExpectIdent("a component name");
        ExpectSymbol(':');
        const std::string_view className = ExpectIdent("a class name");
        ExpectLineEnd();
        const TClassInfo* info = FindClass(className);
        if (!info)
            Fail(Line, "unknown class " + QuoteName(className));
        if (!info->InheritsFrom(TComponent::StaticClassInfo()))
            Fail(Line, "class " + info->Name() + " is not a component");
        if (FRoot.FindComponent(name))
            Fail(Line, "a component named " + QuoteName(name) + " already exists");
        TComponent* c = nullptr;
        try {
            // The owner is Root at any depth, and Parent is set separately below; Undo relies on
            // this to find the new components in Root's list.
            c = info->Create(&FRoot);
        } catch (const Exception& e) {
            Fail(Line, "class " + info->Name() + " cannot be created: " + e.Message());
        }
        if (!c)
            Fail(Line, "class " + info->Name() + " cannot be created");
        // Recorded before the calls below, which may throw, and before the body is read, so an
        // outer object comes ahead of those inside it.
        FCreated.push_back({c, AnsiString(name), Line, false});
        c->SetLoading(true);
        c->SetName(AnsiString(name));
        try {
            c->SetParentComponent(&Parent);
            // An answer of false is no error: the component merely has no field for Undo to clear.
            FCreated.back().HasField = FRoot.SetPublishedField(name, c);
        } catch (const Exception& e) {
            Fail(Line, "component " + QuoteName(name) + ": " + e.Message());
        }
        // Outside the try block above, or an error from a nested object would gain another prefix
        // at each level on its way out.
        ReadBody(*c, Depth, name, Line);
    }

    // No Loaded runs before ReadRoot has accepted the text to its end. With a panel holding a
    // label, the panel is loaded first, then the label, then Root.
    void LoadAll() {
        for (const TCreated& item : FCreated) {
            try {
                item.Component->SetLoading(false);
                item.Component->Loaded();
            } catch (const Exception& e) {
                Fail(item.Line, "component " + QuoteName(item.Name) + ": " + e.Message());
            }
        }
        try {
            FRoot.SetLoading(false);
            FRoot.Loaded();
        } catch (const Exception& e) {
            Fail(FRootLine, "component " + QuoteName(FRoot.Name()) + ": " + e.Message());
        }
    }

    // Leaves Root as it was before: no fields pointing at freed components, none of the new
    // components (nor any that their factories added to Root), its old name.
    void Undo(const AnsiString& OldName, int Before) noexcept {
        for (auto it = FCreated.rbegin(); it != FCreated.rend(); ++it) {
            if (!it->HasField)
                continue;
            // An exception leaving a noexcept method would end the program, and the one being
            // handled by Run is the one to report.
            try {
                FRoot.SetPublishedField(it->Name, nullptr);
            } catch (...) {
            }
        }
        // The count is asked anew each round: the loop relies on a deleted component leaving
        // Root's list, and on new components standing after the old ones.
        while (FRoot.ComponentCount() > Before)
            delete FRoot.Components(FRoot.ComponentCount() - 1);
        // The properties written to Root stay, and take effect now.
        try {
            if (FRoot.Loading())
                FRoot.SetLoading(false);
        } catch (...) {
        }
        try {
            FRoot.SetName(OldName);
        } catch (...) {
        }
    }
};

} // namespace

// QuoteName lives in Published.cpp: a store's property writers quote names too, and a program
// that never reads a form description then links none of the reader.

void ReadComponent(TComponent& Root, std::string_view Description, std::string_view SourceName) {
    TReader(Root, Description, SourceName).Run();
}

} // namespace plimo
