#pragma once
// What the stand-in for the system's PASSWORD.CPL and the tests that use it
// agree on. The double answers VerifyScreenSavePwd as the test tells it
// through registry values, records each call there, and shows a small window
// while it "asks", so that a test can see the dialog and act meanwhile.
//
// Under HKCU\<controlKey>:
//   set by the test      Answer (DWORD, returned as it is; 0 when missing),
//                        HoldMs (DWORD, the window closes by itself after
//                        that time; 0 or missing: only when the test closes it)
//   written by the double  Calls (DWORD), Active (DWORD, calls running now),
//                        MaxActive (DWORD), Parent (QWORD, the window handle
//                        passed), CursorCount (DWORD, signed: the cursor's
//                        display count during the last call)
// The answer is read when the window has closed, so a test can decide while
// the window is shown.

namespace password_double {

inline constexpr wchar_t controlKey[] = L"Software\\VelantoTests\\PasswordDouble";
inline constexpr wchar_t answerValue[] = L"Answer";
inline constexpr wchar_t holdValue[] = L"HoldMs";
inline constexpr wchar_t callsValue[] = L"Calls";
inline constexpr wchar_t activeValue[] = L"Active";
inline constexpr wchar_t maxActiveValue[] = L"MaxActive";
inline constexpr wchar_t parentValue[] = L"Parent";
inline constexpr wchar_t cursorCountValue[] = L"CursorCount";

// The window shown while asking: not activated, so the saver keeps the keyboard.
inline constexpr wchar_t windowClass[] = L"VelantoPasswordDouble";
inline constexpr int windowWidth = 200;
inline constexpr int windowHeight = 60;

}  // namespace password_double
