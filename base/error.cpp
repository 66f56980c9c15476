/*
 * Builds and raises the program's errors and turns any exception into a text for the boxes. Raise
 * stamps the address on its own copy before throwing; MessageOf later picks the text by the
 * exception's type.
 */
#include "base/error.h"

#include <cstdarg>
#include <cwchar>
#include <iterator>
#include <new>
#include <vector>

namespace base {

namespace {

constexpr wchar_t unknownError[] = L"Unbekannter Fehler.";

std::string Narrow(const std::wstring& text)
{
    // Only for what(): diagnostics in test output, never shown to the user.
    std::string out;
    for (wchar_t c : text)
        out += (c < 0x80) ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace

// narrow_ is made from the member, since the parameter has been moved from; this relies on
// message_ being declared first.
Error::Error(std::wstring message, std::wstring className)
    : message_(std::move(message)), className_(std::move(className)), narrow_(Narrow(message_))
{
}

// Inlined, it would have no return address of its own, and the one recorded would belong to a
// frame further out.
__attribute__((noinline)) void Raise(Error error)
{
    error.SetAddress(__builtin_return_address(0));
    throw error;
}

std::wstring MessageOf(const std::exception& error)
{
    if (auto* own = dynamic_cast<const Error*>(&error)) return own->Message();
    // The 2 taken off are the terminating null and the full stop.
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return std::wstring(outOfMemoryText, std::size(outOfMemoryText) - 2);
    std::wstring text;
    // Through unsigned char, so that a byte such as 0xE4 becomes 0x00E4 and is not sign-extended.
    for (const char* c = error.what(); *c; ++c)
        text += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    return text;
}

std::wstring MessageOf(std::exception_ptr error)
{
    // Rethrowing gives access to the exception's type; `error` must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return MessageOf(e);
    } catch (...) {
        return unknownError;
    }
}

std::wstring Format(const wchar_t* pattern, ...)
{
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list args;
        // Each attempt consumes the arguments, so they are started afresh for the next, larger
        // buffer (256, 1024, ...).
        va_start(args, pattern);
        int written = std::vswprintf(buffer.data(), buffer.size(), pattern, args);
        va_end(args);
        if (written >= 0 && static_cast<size_t>(written) < buffer.size())
            return std::wstring(buffer.data(), static_cast<size_t>(written));
        buffer.resize(buffer.size() * 4);
    }
}

}  // namespace base
