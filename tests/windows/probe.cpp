// probe COMMAND NAME: reads a control of the running program's window, found by its design name
// (the window property "quorvel.name" every control's window carries), the way a test on
// Windows or under wine asks the program itself rather than its pixels.
//
//   probe text NAME    the control's window text: a field's code, a caption, a button's letter
//   probe place NAME   the control's place on the screen: LEFT TOP WIDTH HEIGHT in device pixels
//   probe focus NAME   "yes" when the window's focus is on the control, else "no"
//
// Exits 1 when the window or the control is not there, 2 on a usage error.
#include "ControlName.h"
#include "Win32Text.h"

#include <cstdio>
#include <string>

namespace {

struct Search {
    std::wstring name;
    HWND found = nullptr;
};

BOOL CALLBACK visit(HWND window, LPARAM lParam)
{
    auto* search = reinterpret_cast<Search*>(lParam);
    const auto atom
        = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropW(window, win32::kNameProperty)));
    wchar_t name[256] = {};
    if (atom && GlobalGetAtomNameW(atom, name, 256) > 0 && search->name == name) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: probe text|place|focus NAME\n");
        return 2;
    }
    const std::string command = argv[1];
    const HWND form = FindWindowW(L"QuorvelForm", nullptr);
    if (!form) {
        std::fprintf(stderr, "probe: no window\n");
        return 1;
    }
    Search search { win32::toWide(argv[2]) };
    EnumChildWindows(form, visit, reinterpret_cast<LPARAM>(&search));
    if (!search.found) {
        std::fprintf(stderr, "probe: no control %s\n", argv[2]);
        return 1;
    }
    if (command == "text") {
        // Asked of the window itself: another process's text is not read by GetWindowText.
        const LRESULT length = SendMessageW(search.found, WM_GETTEXTLENGTH, 0, 0);
        std::wstring text(std::size_t(length) + 1, L'\0');
        text.resize(std::size_t(SendMessageW(
            search.found, WM_GETTEXT, WPARAM(text.size()), reinterpret_cast<LPARAM>(text.data()))));
        std::printf("%s\n", win32::toUtf8(text).c_str());
        return 0;
    }
    if (command == "place") {
        RECT box {};
        GetWindowRect(search.found, &box);
        std::printf(
            "%ld %ld %ld %ld\n", box.left, box.top, box.right - box.left, box.bottom - box.top);
        return 0;
    }
    if (command == "focus") {
        GUITHREADINFO info {};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &info);
        std::printf("%s\n", info.hwndFocus == search.found ? "yes" : "no");
        return 0;
    }
    std::fprintf(stderr, "usage: probe text|place|focus NAME\n");
    return 2;
}
