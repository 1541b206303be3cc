// The window property that names a control's window: the global atom of the control's design name
// ("TxtBGR_WEB0"), so that a test program finds a control in the running window by that name.
#pragma once

namespace win32 {

inline constexpr const wchar_t* kNameProperty = L"quorvel.name";

} // namespace win32
