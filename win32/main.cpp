// quorvel.exe: the main window on the Windows API. Favourites live beside the program, or in
// %APPDATA%\quorvel when its folder may not be written; the droppers read the screen through
// user32 and gdi32.
#include "Frmmain.h"
#include "Places.h"
#include "Screen.h"
#include "Win32Toolkit.h"

int main()
{
    win32::Win32Toolkit toolkit(GetModuleHandleW(nullptr));
    Frmmain window(toolkit, makeSystemScreen(), Places::executableDirectory(),
        Places::userDataDirectory("quorvel"));
    // The window, found by its design name, shows once its start-up has run.
    toolkit.find("Frmmain")->SetVisible(true);
    return toolkit.run();
}
