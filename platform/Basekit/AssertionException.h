// The platform's assertion exception: a broken rule of a contract, with the
// expression text, the source file and the line that raised it. Thrown by
// value and caught at the boundary of the call that broke the rule.
#pragma once

#include <exception>
#include <string>

namespace kx {

class AssertionException : public std::exception {
public:
    AssertionException(std::string text, std::string sourceFile, int line)
        : text_(std::move(text)), sourceFile_(std::move(sourceFile)), line_(line) {}

    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& getText() const { return text_; }
    const std::string& getSourceFile() const { return sourceFile_; }
    int getLine() const { return line_; }

private:
    std::string text_;
    std::string sourceFile_;
    int line_;
};

} // namespace kx
