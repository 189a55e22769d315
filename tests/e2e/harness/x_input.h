#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/base/result.h"
#include "x_windows.h"

// Acting on windows as a user would, through xdotool's real input events
// (XTEST) and the window manager, and taking pictures with ImageMagick.
namespace e2e {

// Asks for a new inner size; the window manager and the client's size hints decide what it
// becomes, and it may take a moment: wait on window_geometry for the outcome.
host::Result<void> request_window_size(const std::string& display, WindowId window, int width, int height);
// Moves the pointer to (x, y) inside the window and clicks the given button.
host::Result<void> click_in_window(const std::string& display, WindowId window, int x, int y, int button = 1);
// Focuses the window and presses the keys, in xdotool's names ("Return", "ctrl+p").
host::Result<void> press_keys(const std::string& display, WindowId window, const std::string& keys);
// Sends key events to the window itself (XSendEvent), whether or not it has the focus.
host::Result<void> send_keys_to_window(const std::string& display, WindowId window, const std::string& keys);
// Types text into the focused window.
host::Result<void> type_text(const std::string& display, WindowId window, const std::string& text);

// A PNG of the whole screen.
host::Result<void> screenshot_screen(const std::string& display, const std::filesystem::path& png);
// A PNG of one window.
host::Result<void> screenshot_window(const std::string& display, WindowId window, const std::filesystem::path& png);

struct Rgb {
    int red;
    int green;
    int blue;
};

// The colours that a rectangle of the window's inner area shows, row after row.
host::Result<std::vector<Rgb>> window_pixels(const std::string& display, WindowId window, int x, int y, int width,
                                             int height);

}  // namespace e2e
