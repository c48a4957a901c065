// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up to content, measured from outside as whole processes: Gallerio against a bare Qt
// Widgets program that shows one line of Japanese text. The two roads run interleaved
// (A B A B ...); each road's window is checked once by its title and by its content regions
// holding a drawing, so that a program that maps some other window or paints nothing cannot win.
// Medians and their ratio are printed for three moments: the map; the first paint (the pixel at
// the window's centre leaving the black of the empty screen); and the content, the moment from
// which every content region of the window shows what it shows once the program has settled
// (Gallerio: the works list's first rows and the picture; the bare window: all of it).
//
// usage: startup_bench (PROGRAM TITLE REGIONS)... BARE BARE_TITLE BARE_REGIONS [RUNS]
// Each road is a program, the end of its window's title and its content regions: "window" or
// rectangles relative to the window, "x,y,w,h" joined by "+". The ratios are to the last road.
// More than one Gallerio (a build before and after a change) can run in the same interleaving.
// DISPLAY names an X server with a black root window and no other clients mapping windows.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

struct Region {
    int16_t x, y;
    uint16_t w, h; // 0 x 0: the whole window
};

struct Road {
    const char* program;
    std::string title;
    std::vector<Region> regions;
    std::vector<double> mappedMs;
    std::vector<double> paintedMs;
    std::vector<double> contentMs;
};

struct Times {
    double mapped = -1;
    double painted = -1;
    double content = -1;
};

std::vector<Region> parseRegions(const std::string& text)
{
    if (text == "window")
        return {Region{0, 0, 0, 0}};
    std::vector<Region> regions;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = std::min(text.find('+', at), text.size());
        int x = 0, y = 0, w = 0, h = 0;
        if (std::sscanf(text.substr(at, end - at).c_str(), "%d,%d,%d,%d", &x, &y, &w, &h) != 4 ||
            w <= 0 || h <= 0)
            return {};
        regions.push_back(Region{int16_t(x), int16_t(y), uint16_t(w), uint16_t(h)});
        at = end + 1;
    }
    return regions;
}

// The pixels of the screen in r: a hash of them, and whether they hold more than one colour.
struct Look {
    uint64_t hash = 0;
    bool drawn = false;
};

Look screenLook(xcb_connection_t* x, xcb_window_t root, int16_t px, int16_t py, uint16_t w,
                uint16_t h)
{
    Look look;
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        x, xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, root, px, py, w, h, 0x00FFFFFF), nullptr);
    if (!image)
        return look;
    const uint8_t* data = xcb_get_image_data(image);
    const int n = xcb_get_image_data_length(image);
    uint64_t hash = 1469598103934665603ull; // FNV-1a
    for (int i = 0; i < n; ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;
    look.hash = hash;
    // The padding byte of each pixel is left out: only the colours count.
    for (int i = 4; i + 2 < n && !look.drawn; i += 4)
        look.drawn = std::memcmp(data + i, data, 3) != 0;
    std::free(image);
    return look;
}

// The pixel of the screen at (x, y); 0 is the black of the empty screen.
uint32_t screenPixel(xcb_connection_t* x, xcb_window_t root, int16_t px, int16_t py)
{
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        x, xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, root, px, py, 1, 1, 0x00FFFFFF), nullptr);
    uint32_t pixel = 0;
    if (image) {
        const int n = std::min(xcb_get_image_data_length(image), 4);
        std::memcpy(&pixel, xcb_get_image_data(image), static_cast<size_t>(n));
        std::free(image);
    }
    return pixel & 0x00FFFFFF;
}

std::string windowTitle(xcb_connection_t* x, xcb_window_t window)
{
    const char* name = "_NET_WM_NAME";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, std::strlen(name), name), nullptr);
    if (!atom)
        return {};
    xcb_get_property_reply_t* prop = xcb_get_property_reply(
        x, xcb_get_property(x, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    std::free(atom);
    std::string title;
    if (prop) {
        title.assign(static_cast<const char*>(xcb_get_property_value(prop)),
                     xcb_get_property_value_length(prop));
        std::free(prop);
    }
    return title;
}

// Starts program, waits for its first top-level window to be mapped and painted, ends it. Returns
// the times from before the fork to the map and to the first paint, in milliseconds, negative on
// failure.
Times runOnce(xcb_connection_t* x, xcb_window_t root, Road& road, bool check)
{
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(road.program, road.program, static_cast<char*>(nullptr));
        _exit(127);
    }
    Times times;
    xcb_window_t mapped = XCB_NONE;
    // A program that never maps a window fails the run after 30 seconds.
    const Clock::time_point limit = start + std::chrono::seconds(30);
    while (mapped == XCB_NONE && Clock::now() < limit) {
        xcb_generic_event_t* event = xcb_poll_for_event(x);
        if (!event) {
            pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
            poll(&fd, 1, 100);
            continue;
        }
        const bool isMap = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
        if (isMap) {
            auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (!map->override_redirect) {
                times.mapped =
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                mapped = map->window;
            }
        }
        std::free(event);
    }
    // Samples of the content regions, until they have not changed for kSettledMs.
    constexpr double kSettledMs = 1500;
    bool drawn = false;
    if (mapped != XCB_NONE) {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(x, xcb_get_geometry(x, mapped), nullptr);
        xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
            x, xcb_translate_coordinates(x, mapped, root, 0, 0), nullptr);
        if (geometry && origin) {
            const auto cx = static_cast<int16_t>(origin->dst_x + geometry->width / 2);
            const auto cy = static_cast<int16_t>(origin->dst_y + geometry->height / 2);
            uint64_t last = 0;
            double lastChange = -1;
            while (Clock::now() < limit) {
                const double now =
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (times.painted < 0 && screenPixel(x, root, cx, cy) != 0)
                    times.painted = now;
                if (times.painted < 0) {
                    usleep(200);
                    continue;
                }
                uint64_t sample = 0;
                bool allDrawn = true;
                for (const Region& r : road.regions) {
                    const bool whole = r.w == 0;
                    const Look look =
                        screenLook(x, root, static_cast<int16_t>(origin->dst_x + r.x),
                                   static_cast<int16_t>(origin->dst_y + r.y),
                                   whole ? geometry->width : r.w, whole ? geometry->height : r.h);
                    sample = sample * 31 + look.hash;
                    allDrawn = allDrawn && look.drawn;
                }
                if (lastChange < 0 || sample != last) {
                    last = sample;
                    lastChange = now;
                    drawn = allDrawn;
                } else if (now - lastChange > kSettledMs) {
                    times.content = lastChange;
                    break;
                }
                usleep(200);
            }
        }
        std::free(geometry);
        std::free(origin);
    }
    if (check && mapped != XCB_NONE) {
        // Gallerio names its window at the end of its start-up steps, after the map.
        const std::string title = windowTitle(x, mapped);
        if (title.size() < road.title.size() ||
            title.compare(title.size() - road.title.size(), road.title.size(), road.title) != 0) {
            std::fprintf(stderr, "%s mapped a window titled \"%s\", not \"%s\"\n", road.program,
                         title.c_str(), road.title.c_str());
            times.mapped = -1;
        }
        if (!drawn) {
            std::fprintf(stderr, "%s left a content region of one colour\n", road.program);
            times.content = -1;
        }
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // Events of the ended window (unmap, destroy) are dropped before the next run.
    xcb_flush(x);
    std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(x))
        std::free(event);
    // The next start waits until the X server and the kernel have finished with this one:
    // started at once, its connection set-up took two to three times as long.
    usleep(300 * 1000);
    return times;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Roads as PROGRAM TITLE REGIONS triples; the last one is the reference of the ratios.
    const int roadCount = (argc - 1) / 3;
    if (roadCount < 2 || (argc - 1) % 3 > 1) {
        std::fprintf(stderr,
                     "usage: %s (PROGRAM TITLE REGIONS)... BARE BARE_TITLE BARE_REGIONS [RUNS]\n",
                     argv[0]);
        return 2;
    }
    const int runs = (argc - 1) % 3 == 1 ? std::atoi(argv[argc - 1]) : 10;
    std::vector<Road> roads;
    for (int i = 0; i < roadCount; ++i) {
        roads.push_back(
            Road{argv[1 + 3 * i], argv[2 + 3 * i], parseRegions(argv[3 + 3 * i]), {}, {}, {}});
        if (roads.back().regions.empty()) {
            std::fprintf(stderr, "regions: \"window\" or x,y,w,h joined by +\n");
            return 2;
        }
    }
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    // One unmeasured, checked run of each fills the page cache and checks the windows.
    for (Road& road : roads) {
        const Times times = runOnce(x, screen->root, road, true);
        if (times.mapped < 0 || times.painted < 0 || times.content < 0)
            return 1;
    }
    // The order turns each round: a road that always ran after another would carry what that
    // one left behind in the X server and the kernel.
    for (int i = 0; i < runs; ++i) {
        for (size_t k = 0; k < roads.size(); ++k) {
            Road& road = roads[(size_t(i) + k) % roads.size()];
            const Times times = runOnce(x, screen->root, road, false);
            if (times.mapped < 0 || times.painted < 0 || times.content < 0)
                return 1;
            road.mappedMs.push_back(times.mapped);
            road.paintedMs.push_back(times.painted);
            road.contentMs.push_back(times.content);
        }
    }
    const Road& reference = roads.back();
    const double rm = median(reference.mappedMs), rp = median(reference.paintedMs),
                 rc = median(reference.contentMs);
    std::printf("start-up, medians of %d interleaved runs        mapped    painted    content\n",
                runs);
    for (const Road& road : roads) {
        const double m = median(road.mappedMs), p = median(road.paintedMs),
                     c = median(road.contentMs);
        const char* slash = std::strrchr(road.program, '/');
        std::printf("  %-44s %7.1f ms %7.1f ms %7.1f ms\n", slash ? slash + 1 : road.program, m, p,
                    c);
        if (&road != &reference)
            std::printf("    ratio to the last                          %7.3f    %7.3f    %7.3f\n",
                        m / rm, p / rp, c / rc);
    }
    xcb_disconnect(x);
    return 0;
}
