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
        if (FText.substr(0, 3) == "\xEF\xBB\xBF")
            FPos = 3;
    }

    void Run() {
        const AnsiString OldName = FRoot.Name();
        const int Before = FRoot.ComponentCount();
        try {
            FRoot.SetLoading(true);
            ReadRoot();
            LoadAll();
        } catch (...) {
            Undo(OldName, Before);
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
    int FLine = 1;
    TToken FPeeked;
    bool FHasPeeked = false;
    int FRootLine = 1;
    std::vector<TCreated> FCreated;

    [[noreturn]] void Fail(int Line, std::string_view What) const {
        std::string Message(FSource);
        Message += " line ";
        Message += std::to_string(Line);
        Message += ": ";
        Message.append(What);
        throw EReadError(std::move(Message));
    }

    // ---- Tokens ----

    // The next token: blanks and "//" comments skipped, then one line end, identifier, number,
    // string or symbol.
    TToken Scan() {
        SkipBlanksAndComments();
        if (FPos >= FText.size())
            return {TTokenKind::EndOfText, {}, FLine};
        const char C = FText[FPos];
        if (C == '\n')
            return ScanLineEnd();
        if (IsIdentStart(C))
            return ScanRun(TTokenKind::Ident);
        // The whole run, so that "12ab" is one bad number and not 12 followed by "ab".
        if (IsDigit(C) || C == '-' || C == '$')
            return ScanRun(TTokenKind::Number);
        if (C == '\'')
            return ScanString();
        if (C == '=' || C == ':' || C == '.' || C == '[' || C == ']' || C == ',' || C == '+')
            return {TTokenKind::Symbol, FText.substr(FPos++, 1), FLine};
        FailUnexpected(C);
    }

    void SkipBlanksAndComments() {
        while (FPos < FText.size()) {
            const char C = FText[FPos];
            if (C == ' ' || C == '\t' || C == '\r' || C == '\f' || C == '\v') {
                ++FPos;
            } else if (C == '/' && FPos + 1 < FText.size() && FText[FPos + 1] == '/') {
                while (FPos < FText.size() && FText[FPos] != '\n')
                    ++FPos;
            } else {
                return;
            }
        }
    }

    TToken ScanLineEnd() {
        const TToken T{TTokenKind::EndOfLine, FText.substr(FPos++, 1), FLine};
        if (FLine < INT_MAX)
            ++FLine;
        return T;
    }

    // The first character, then every identifier character after it.
    TToken ScanRun(TTokenKind Kind) {
        const std::size_t Start = FPos++;
        while (FPos < FText.size() && IsIdentChar(FText[FPos]))
            ++FPos;
        return {Kind, FText.substr(Start, FPos - Start), FLine};
    }

    // Between single quotes on one line; two quotes stand for one and are undone later.
    TToken ScanString() {
        const std::size_t Start = ++FPos;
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
        return {TTokenKind::String, FText.substr(Start, FPos++ - Start), FLine};
    }

    [[noreturn]] void FailUnexpected(char C) const {
        const auto Byte = static_cast<unsigned char>(C);
        if (Byte > 0x20 && Byte < 0x7F)
            Fail(FLine, std::string("unexpected character '") + C + "'");
        static const char Hex[] = "0123456789ABCDEF";
        Fail(FLine, std::string("unexpected byte $") + Hex[Byte >> 4] + Hex[Byte & 15]);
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
        TToken T = Next();
        while (T.Kind == TTokenKind::EndOfLine)
            T = Next();
        return T;
    }

    std::string_view ExpectIdent(std::string_view What) {
        TToken T = Next();
        if (T.Kind != TTokenKind::Ident)
            Fail(T.Line, std::string("expected ") + std::string(What));
        return T.Text;
    }

    void ExpectSymbol(char C) {
        TToken T = Next();
        if (!T.IsSymbol(C))
            Fail(T.Line, std::string("expected '") + C + "'");
    }

    void ExpectLineEnd() {
        TToken T = Next();
        if (!T.EndsLine())
            Fail(T.Line, "unexpected text at the end of the line");
    }

    // ---- Values ----

    std::int64_t ParseInteger(const TToken& T) const {
        std::string_view S = T.Text;
        const bool Negative = !S.empty() && S[0] == '-';
        const bool IsHex = !S.empty() && S[0] == '$';
        if (Negative || IsHex)
            S.remove_prefix(1);
        const unsigned Base = IsHex ? 16 : 10;
        // Magnitude limit: INT64_MAX, or INT64_MAX + 1 for a negative decimal.
        const std::uint64_t Limit = static_cast<std::uint64_t>(INT64_MAX) + (Negative ? 1 : 0);
        std::uint64_t Value = 0;
        if (S.empty())
            Fail(T.Line, "bad integer " + QuoteName(T.Text));
        for (char C : S) {
            unsigned Digit;
            if (IsDigit(C))
                Digit = static_cast<unsigned>(C - '0');
            else if (IsHex && C >= 'a' && C <= 'f')
                Digit = static_cast<unsigned>(C - 'a' + 10);
            else if (IsHex && C >= 'A' && C <= 'F')
                Digit = static_cast<unsigned>(C - 'A' + 10);
            else
                Fail(T.Line, "bad integer " + QuoteName(T.Text));
            if (Value > (Limit - Digit) / Base)
                Fail(T.Line, "integer out of range " + QuoteName(T.Text));
            Value = Value * Base + Digit;
        }
        if (Negative)
            return Value == static_cast<std::uint64_t>(INT64_MAX) + 1
                       ? INT64_MIN
                       : -static_cast<std::int64_t>(Value);
        return static_cast<std::int64_t>(Value);
    }

    static void AppendUnquoted(std::string& To, std::string_view Raw) {
        for (std::size_t i = 0; i < Raw.size(); ++i) {
            To += Raw[i];
            if (Raw[i] == '\'')
                ++i; // the lexer only lets quotes through in pairs
        }
    }

    TFormValue ReadValue(std::string_view Prop, int Line) {
        TFormValue V;
        V.Line = Line;
        TToken T = Next();
        switch (T.Kind) {
        case TTokenKind::Number:
            V.Kind = TFormValue::TKind::Integer;
            V.Integer = ParseInteger(T);
            return V;
        case TTokenKind::Ident:
            V.Kind = TFormValue::TKind::Ident;
            V.Text = AnsiString(T.Text);
            return V;
        case TTokenKind::String: {
            std::string Utf8;
            AppendUnquoted(Utf8, T.Text);
            while (Peek().IsSymbol('+')) {
                Next();
                TToken More = Next();
                if (More.Kind != TTokenKind::String)
                    Fail(More.Line, "expected a string after '+'");
                AppendUnquoted(Utf8, More.Text);
            }
            V.Kind = TFormValue::TKind::String;
            try {
                V.Text = Utf8ToAnsi(Utf8);
            } catch (const EConvertError&) {
                Fail(Line, "a string that is not UTF-8 or that CP932 cannot hold");
            }
            return V;
        }
        case TTokenKind::Symbol:
            if (T.IsSymbol('[')) {
                V.Kind = TFormValue::TKind::Set;
                if (Peek().IsSymbol(']')) {
                    Next();
                    return V;
                }
                for (;;) {
                    TToken Item = Next();
                    if (Item.Kind != TTokenKind::Ident)
                        Fail(Item.Line, "expected an identifier in the set");
                    V.Items.emplace_back(Item.Text);
                    TToken Sep = Next();
                    if (Sep.IsSymbol(']'))
                        return V;
                    if (!Sep.IsSymbol(','))
                        Fail(Sep.Line, "expected ',' or ']' in the set");
                }
            }
            break;
        default:
            break;
        }
        Fail(T.Line, "expected a value for " + QuoteName(Prop));
    }

    // ---- Objects ----

    void ReadRoot() {
        TToken T = NextSkippingBlankLines();
        if (T.Kind != TTokenKind::Ident || !SameText(T.Text, "object"))
            Fail(T.Line, "expected 'object'");
        FRootLine = T.Line;
        const std::string_view Name = ExpectIdent("a component name");
        ExpectSymbol(':');
        const std::string_view Class = ExpectIdent("a class name");
        ExpectLineEnd();
        const std::string& RootClass = FRoot.ClassInfo().Name();
        if (!SameText(Class, RootClass))
            Fail(FRootLine,
                 "the outer object is of class " + QuoteName(Class) + ", not " + RootClass);
        FRoot.SetName(AnsiString(Name));
        ReadBody(FRoot, 1, Name, FRootLine);
        T = NextSkippingBlankLines();
        if (T.Kind != TTokenKind::EndOfText)
            Fail(T.Line, "text after the final 'end'");
    }

    // Properties and nested objects up to the object's "end".
    void ReadBody(TComponent& Instance, int Depth, std::string_view Name, int Line) {
        for (;;) {
            TToken T = Next();
            if (T.Kind == TTokenKind::EndOfLine)
                continue;
            if (T.Kind == TTokenKind::EndOfText)
                Fail(Line, "object " + QuoteName(Name) + " has no 'end'");
            if (T.Kind != TTokenKind::Ident)
                Fail(T.Line, "expected a property, 'object' or 'end'");
            // A property may be called "end" or "object"; the "=" or "." tells.
            if (Peek().IsSymbol('=') || Peek().IsSymbol('.')) {
                ReadProperty(Instance, T);
            } else if (SameText(T.Text, "end")) {
                ExpectLineEnd();
                return;
            } else if (SameText(T.Text, "object")) {
                ReadChild(Instance, Depth + 1, T.Line);
            } else {
                Fail(T.Line, "expected '=' after " + QuoteName(T.Text));
            }
        }
    }

    void ReadProperty(TComponent& Instance, const TToken& First) {
        std::string Prop(First.Text);
        while (Peek().IsSymbol('.')) {
            Next();
            Prop += '.';
            Prop.append(ExpectIdent("a property name after '.'"));
        }
        ExpectSymbol('=');
        const TFormValue Value = ReadValue(Prop, First.Line);
        ExpectLineEnd();
        const TClassInfo& Info = Instance.ClassInfo();
        const TPropInfo* P = Info.FindProperty(Prop);
        if (!P || !P->Write)
            Fail(First.Line, "unknown property " + QuoteName(Prop) + " of " + Info.Name());
        try {
            P->Write(Instance, Value, FRoot);
        } catch (const Exception& E) {
            Fail(First.Line,
                 "property " + QuoteName(Prop) + " of " + Info.Name() + ": " + E.Message());
        }
    }

    void ReadChild(TComponent& Parent, int Depth, int Line) {
        if (Depth > MaxDepth)
            Fail(Line, "objects nested deeper than " + std::to_string(MaxDepth) + " levels");
        const std::string_view Name = ExpectIdent("a component name");
        ExpectSymbol(':');
        const std::string_view Class = ExpectIdent("a class name");
        ExpectLineEnd();
        const TClassInfo* Info = FindClass(Class);
        if (!Info)
            Fail(Line, "unknown class " + QuoteName(Class));
        if (!Info->InheritsFrom(TComponent::StaticClassInfo()))
            Fail(Line, "class " + Info->Name() + " is not a component");
        if (FRoot.FindComponent(Name))
            Fail(Line, "a component named " + QuoteName(Name) + " already exists");
        TComponent* C = nullptr;
        try {
            C = Info->Create(&FRoot);
        } catch (const Exception& E) {
            Fail(Line, "class " + Info->Name() + " cannot be created: " + E.Message());
        }
        if (!C)
            Fail(Line, "class " + Info->Name() + " cannot be created");
        FCreated.push_back({C, AnsiString(Name), Line, false});
        C->SetLoading(true);
        C->SetName(AnsiString(Name));
        try {
            C->SetParentComponent(&Parent);
            FCreated.back().HasField = FRoot.SetPublishedField(Name, C);
        } catch (const Exception& E) {
            Fail(Line, "component " + QuoteName(Name) + ": " + E.Message());
        }
        ReadBody(*C, Depth, Name, Line);
    }

    void LoadAll() {
        for (const TCreated& Item : FCreated) {
            try {
                Item.Component->SetLoading(false);
                Item.Component->Loaded();
            } catch (const Exception& E) {
                Fail(Item.Line, "component " + QuoteName(Item.Name) + ": " + E.Message());
            }
        }
        try {
            FRoot.SetLoading(false);
            FRoot.Loaded();
        } catch (const Exception& E) {
            Fail(FRootLine, "component " + QuoteName(FRoot.Name()) + ": " + E.Message());
        }
    }

    // Leaves Root as it was before: no fields pointing at freed components, none of the new
    // components (nor any that their factories added to Root), its old name.
    void Undo(const AnsiString& OldName, int Before) noexcept {
        for (auto It = FCreated.rbegin(); It != FCreated.rend(); ++It) {
            if (!It->HasField)
                continue;
            try {
                FRoot.SetPublishedField(It->Name, nullptr);
            } catch (...) {
            }
        }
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

std::string QuoteName(std::string_view Name) {
    constexpr std::size_t MaxQuoted = 64;
    // Appended, not added up: GCC 12 at -O3 misreports "literal" + string as an overlap.
    std::string quoted = "'";
    quoted.append(Name.substr(0, MaxQuoted));
    quoted += Name.size() > MaxQuoted ? "...'" : "'";
    return quoted;
}

void ReadComponent(TComponent& Root, std::string_view Description, std::string_view SourceName) {
    TReader(Root, Description, SourceName).Run();
}

} // namespace plimo
