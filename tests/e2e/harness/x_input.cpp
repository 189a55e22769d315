/*
 * Runs xdotool and ImageMagick's import once per call against a given display, with a minimal
 * environment plus DISPLAY. The input and screenshot helpers only report whether the tool exited
 * with code 0. window_pixels parses import's text output into colours.
 */
#include "x_input.h"

#include <cstdio>
#include <sstream>

#include "run_tool.h"
#include "tool_paths.h"

namespace e2e {
namespace {

// Children see the minimal environment with DISPLAY set to the target display.
Environment display_env(const std::string& display) {
    return Environment::minimal().set("DISPLAY", display);
}

// The tool's output is dropped; only success, or run_tool's error that holds the output, is passed
// on.
host::Result<void> xdotool(const std::string& display, const std::vector<std::string>& args) {
    auto out = run_tool(paths::xdotool(), args, display_env(display));
    if (!out) return out.error();
    return {};
}

host::Result<void> import_png(const std::string& display, const std::string& window, const std::filesystem::path& png) {
    // Screenshots get 60 s instead of run_tool's default of 30 s.
    auto out = run_tool(paths::import_screenshot(), {"-display", display, "-window", window, png.string()},
                        display_env(display), 60s);
    if (!out) return out.error();
    return {};
}

}  // namespace

host::Result<void> request_window_size(const std::string& display, WindowId window, int width, int height) {
    return xdotool(display, {"windowsize", std::to_string(window), std::to_string(width),
                             std::to_string(height)});
}

host::Result<void> click_in_window(const std::string& display, WindowId window, int x, int y, int button) {
    // Coordinates are relative to the window, and --sync makes mousemove wait until the pointer
    // has arrived before the click is sent.
    return xdotool(display, {"mousemove", "--sync", "--window", std::to_string(window), std::to_string(x),
                             std::to_string(y), "click", std::to_string(button)});
}

host::Result<void> press_keys(const std::string& display, WindowId window, const std::string& keys) {
    // Focus comes first and --sync waits for it; --clearmodifiers releases any held modifiers so
    // they don't alter the keys.
    return xdotool(display, {"windowfocus", "--sync", std::to_string(window), "key", "--clearmodifiers", keys});
}

host::Result<void> send_keys_to_window(const std::string& display, WindowId window, const std::string& keys) {
    // No focus change: with --window, xdotool aims the events at that window directly.
    return xdotool(display, {"key", "--window", std::to_string(window), keys});
}

host::Result<void> type_text(const std::string& display, WindowId window, const std::string& text) {
    // The "--" ends option parsing, so text starting with a dash is typed rather than read as an
    // option.
    return xdotool(display, {"windowfocus", "--sync", std::to_string(window), "type", "--", text});
}

host::Result<void> screenshot_screen(const std::string& display, const std::filesystem::path& png) {
    // The root window covers the whole screen.
    return import_png(display, "root", png);
}

host::Result<void> screenshot_window(const std::string& display, WindowId window, const std::filesystem::path& png) {
    return import_png(display, std::to_string(window), png);
}

host::Result<std::vector<Rgb>> window_pixels(const std::string& display, WindowId window, int x, int y, int width,
                                             int height) {
    // ImageMagick geometry WxH+X+Y; for example, a 10 by 2 rectangle at (5,7) gives "10x2+5+7".
    const std::string crop =
        std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
    // "-depth 8" keeps channel values in 0..255, and "txt:-" writes the text format to standard
    // output, which run_tool returns.
    auto out = run_tool(paths::import_screenshot(),
                        {"-display", display, "-window", std::to_string(window), "-crop", crop, "-depth", "8", "txt:-"},
                        display_env(display), 60s);
    if (!out) return out.error();
    // ImageMagick's text format: a header line, then "X,Y: (r,g,b[,a])  #RRGGBB  srgb(...)" per pixel in row order.
    std::vector<Rgb> pixels;
    std::istringstream lines(*out);
    for (std::string line; std::getline(lines, line);) {
        int px = 0;
        int py = 0;
        Rgb rgb{};
        // Lines that don't yield all five fields, such as the header, are skipped; an alpha value
        // after blue is ignored.
        if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &px, &py, &rgb.red, &rgb.green, &rgb.blue) == 5)
            pixels.push_back(rgb);
    }
    // Any count other than width times height (20 for a 10x2 crop) fails, with the raw output
    // attached.
    if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return host::make_error("import gave " + std::to_string(pixels.size()) + " pixels: " + *out);
    return pixels;
}

}  // namespace e2e
