// Tokens of a resource script, after the preprocessor's #include, #define and conditionals.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rc {

enum class TokenKind { End, Identifier, Number, String, Punct };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;   // identifier, punctuation, or the string's bytes
    uint32_t value = 0; // numbers
    bool Is(const char* punct) const { return kind == TokenKind::Punct && text == punct; }
    bool IsWord(const char* word) const; // an identifier, ignoring letter case
};

class Lexer {
  public:
    explicit Lexer(std::vector<std::string> includeDirs);
    ~Lexer();

    // Reads a script or header and reads on from its start; fails past the include depth.
    void Open(const std::string& path);
    // The bytes of a file the script names, within the compiler's bounds (input.h).
    std::string ReadInput(const std::string& path);
    Token Next();
    const Token& Peek();
    [[noreturn]] void Fail(const std::string& message) const;

    // A file named in the script: beside the current file, then in the include directories.
    std::string FindFile(const std::string& name);

    // Object-like macros; their replacement is re-read as tokens where they are used.
    std::map<std::string, std::string> defines;
    // Every file opened or found, in order.
    std::vector<std::string> filesRead;

  private:
    struct Source;
    Token Scan();
    bool SkipSpaceAndComments(Source& s);
    void Directive(Source& s);
    bool Active() const;
    long long EvaluateCondition(const std::string& text) const;
    Token ScanNumber(Source& s);
    Token ScanString(Source& s);

    std::vector<std::string> includeDirs_;
    std::vector<std::unique_ptr<Source>> sources_;
    std::vector<std::string> expanding_;
    size_t bytesRead_ = 0;
    mutable size_t expansions_ = 0; // macro replacements, those of #if included
    void CountExpansion() const;
    Token peeked_;
    bool hasPeeked_ = false;
};

} // namespace rc
