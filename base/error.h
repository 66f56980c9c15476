#pragma once
// The program's one exception type. Every failure the user may see carries
// its message text and the name of its kind (shown by the last-resort
// handler), plus the code address that raised it.

#include <exception>
#include <string>

namespace base {

class Error : public std::exception {
public:
    explicit Error(std::wstring message, std::wstring className = L"Exception");

    const std::wstring& Message() const { return message_; }
    const std::wstring& ClassName() const { return className_; }
    const void* Address() const { return address_; }
    void SetAddress(const void* address) { address_ = address; }

    const char* what() const noexcept override { return narrow_.c_str(); }

private:
    std::wstring message_;
    std::wstring className_;
    std::string narrow_;
    const void* address_ = nullptr;
};

// Throws `error`, recording the caller's code address in it.
[[noreturn]] void Raise(Error error);

// The text for want of memory, as the boxes show it. As an error's message
// (MessageOf) it has no full stop, like every other message; the boxes add
// it. Written out here because a box for want of memory cannot allocate.
inline constexpr wchar_t outOfMemoryText[] = L"Zu wenig Arbeitsspeicher.";

// The message of any exception, for the boxes: an Error's own, the text for
// want of memory, else the exception's what(); "Unbekannter Fehler." for
// what is no exception.
std::wstring MessageOf(const std::exception& error);
std::wstring MessageOf(std::exception_ptr error);

// printf-style formatting into a wide string; "%ls" takes a const wchar_t*
// (the one spelling that means the same on every C library we build with).
std::wstring Format(const wchar_t* pattern, ...);

}  // namespace base
