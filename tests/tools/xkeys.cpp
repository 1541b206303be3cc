// xkeys KEYS...: presses and releases keys through XTest as fast as the X server takes them, the
// way a flood of typing reaches the focused window: every request is queued before any is
// waited for, and nothing waits for a client to handle the keys. One round trip at the end makes
// sure the server has taken them all before xkeys exits.
//
// Each argument is text, typed one character at a time (printable ASCII; a character on a
// key's shifted level is typed with Shift held), or one key in braces with optional modifiers
// joined by '+': {BackSpace}, {Return}, {ctrl+a}, {shift+Home}, {alt+F4}. Key names: BackSpace,
// Tab, Return, Escape, Home, End, Left, Right, Up, Down, Delete, F1 to F12, space, or one
// printable character; modifiers: ctrl, shift, alt.
//
// Exit status: 0 when every key was sent, 1 when a key is not on the keyboard map (nothing is
// sent then), 2 on a usage error, when $DISPLAY cannot be opened or the server lacks XTest.

#include "XcbHandles.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Keysym = std::uint32_t;

constexpr Keysym kShiftL = 0xffe1;
constexpr Keysym kControlL = 0xffe3;
constexpr Keysym kAltL = 0xffe9;

// The keysyms of the named keys; printable ASCII characters are their own keysyms.
std::optional<Keysym> namedKeysym(std::string_view name)
{
    static constexpr std::pair<std::string_view, Keysym> kNames[] = {
        { "BackSpace", 0xff08 },
        { "Tab", 0xff09 },
        { "Return", 0xff0d },
        { "Escape", 0xff1b },
        { "Home", 0xff50 },
        { "Left", 0xff51 },
        { "Up", 0xff52 },
        { "Right", 0xff53 },
        { "Down", 0xff54 },
        { "End", 0xff57 },
        { "Delete", 0xffff },
        { "space", 0x20 },
    };
    for (const auto& [known, keysym] : kNames) {
        if (name == known)
            return keysym;
    }
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        const int number = std::atoi(std::string(name.substr(1)).c_str());
        if (number >= 1 && number <= 12)
            return Keysym(0xffbe + number - 1);
    }
    if (name.size() == 1 && name[0] > 0x20 && name[0] < 0x7f)
        return Keysym(static_cast<unsigned char>(name[0]));
    return std::nullopt;
}

// A keycode and whether the keysym sits on its shifted level.
struct Key {
    xcb_keycode_t code = 0;
    bool shifted = false;
};

class KeyboardMap {
public:
    explicit KeyboardMap(xcb_connection_t* connection)
    {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        m_first = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        m_reply.reset(xcb_get_keyboard_mapping_reply(connection,
            xcb_get_keyboard_mapping(connection, m_first, std::uint8_t(count)), nullptr));
        if (m_reply)
            m_perCode = m_reply->keysyms_per_keycode;
    }

    std::optional<Key> find(Keysym keysym) const
    {
        if (!m_reply || m_perCode == 0)
            return std::nullopt;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(m_reply.get());
        const int total = xcb_get_keyboard_mapping_keysyms_length(m_reply.get());
        // The unshifted level of every key first, so a character on two keys is typed unshifted.
        for (int level = 0; level < 2 && level < m_perCode; ++level) {
            for (int i = level; i < total; i += m_perCode) {
                if (syms[i] == keysym)
                    return Key { xcb_keycode_t(m_first + i / m_perCode), level == 1 };
            }
        }
        // A key listing only its lower-case letter types the capital with Shift.
        if (keysym >= 'A' && keysym <= 'Z') {
            if (auto lower = find(keysym + ('a' - 'A')); lower && !lower->shifted)
                return Key { lower->code, true };
        }
        return std::nullopt;
    }

private:
    Reply<xcb_get_keyboard_mapping_reply_t> m_reply;
    xcb_keycode_t m_first = 0;
    int m_perCode = 0;
};

// One key stroke: the modifiers held around it, then the key.
struct Stroke {
    std::vector<xcb_keycode_t> modifiers;
    xcb_keycode_t code = 0;
};

bool addKey(const KeyboardMap& map, Keysym keysym, std::vector<Keysym> modifiers,
    std::vector<Stroke>& strokes, std::string_view shown)
{
    const std::optional<Key> key = map.find(keysym);
    if (!key) {
        std::fprintf(stderr, "xkeys: no key types \"%.*s\"\n", int(shown.size()), shown.data());
        return false;
    }
    if (key->shifted)
        modifiers.push_back(kShiftL);
    Stroke stroke;
    stroke.code = key->code;
    for (const Keysym modifier : modifiers) {
        const std::optional<Key> held = map.find(modifier);
        if (!held) {
            std::fprintf(stderr, "xkeys: the keyboard map has no modifier 0x%x\n",
                static_cast<unsigned>(modifier));
            return false;
        }
        stroke.modifiers.push_back(held->code);
    }
    strokes.push_back(std::move(stroke));
    return true;
}

// "{ctrl+a}": modifiers, then the key's name after the last '+' (a lone "+" is the key itself).
bool addBraced(const KeyboardMap& map, std::string_view inside, std::vector<Stroke>& strokes)
{
    std::vector<Keysym> modifiers;
    std::string_view rest = inside;
    for (std::size_t plus = rest.find('+');
         plus != std::string_view::npos && plus + 1 < rest.size(); plus = rest.find('+')) {
        const std::string_view modifier = rest.substr(0, plus);
        if (modifier == "ctrl") {
            modifiers.push_back(kControlL);
        } else if (modifier == "shift") {
            modifiers.push_back(kShiftL);
        } else if (modifier == "alt") {
            modifiers.push_back(kAltL);
        } else {
            std::fprintf(stderr, "xkeys: unknown modifier \"%.*s\"\n", int(modifier.size()),
                modifier.data());
            return false;
        }
        rest = rest.substr(plus + 1);
    }
    const std::optional<Keysym> keysym = namedKeysym(rest);
    if (!keysym) {
        std::fprintf(stderr, "xkeys: unknown key \"%.*s\"\n", int(rest.size()), rest.data());
        return false;
    }
    return addKey(map, *keysym, std::move(modifiers), strokes, inside);
}

bool addArgument(const KeyboardMap& map, std::string_view argument, std::vector<Stroke>& strokes)
{
    if (argument.size() >= 3 && argument.front() == '{' && argument.back() == '}')
        return addBraced(map, argument.substr(1, argument.size() - 2), strokes);
    for (std::size_t i = 0; i < argument.size(); ++i) {
        const auto character = static_cast<unsigned char>(argument[i]);
        if (character < 0x20 || character >= 0x7f) {
            std::fprintf(stderr, "xkeys: only printable ASCII is typed as text\n");
            return false;
        }
        if (!addKey(map, character, {}, strokes, argument.substr(i, 1)))
            return false;
    }
    return true;
}

void fake(xcb_connection_t* connection, std::uint8_t type, xcb_keycode_t code)
{
    xcb_test_fake_input(connection, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: xkeys KEYS...  (text, or {name} / {ctrl+name} for one key)\n", stderr);
        return 2;
    }
    const Connection connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get())) {
        std::fputs("xkeys: cannot open the display\n", stderr);
        return 2;
    }
    xcb_connection_t* const c = connection.get();
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present) {
        std::fputs("xkeys: the X server has no XTest\n", stderr);
        return 2;
    }

    const KeyboardMap map(c);
    std::vector<Stroke> strokes;
    for (int i = 1; i < argc; ++i) {
        if (!addArgument(map, argv[i], strokes))
            return 1;
    }

    for (const Stroke& stroke : strokes) {
        for (const xcb_keycode_t modifier : stroke.modifiers)
            fake(c, XCB_KEY_PRESS, modifier);
        fake(c, XCB_KEY_PRESS, stroke.code);
        fake(c, XCB_KEY_RELEASE, stroke.code);
        for (auto modifier = stroke.modifiers.rbegin(); modifier != stroke.modifiers.rend();
             ++modifier) {
            fake(c, XCB_KEY_RELEASE, *modifier);
        }
    }
    // The reply comes after the server has carried out every request before it.
    xcb_flush(c);
    const Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus || xcb_connection_has_error(c)) {
        std::fputs("xkeys: the connection broke while sending\n", stderr);
        return 2;
    }
    return 0;
}
