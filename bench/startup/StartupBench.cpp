// Start-up to mapped window, measured from outside as whole processes: Gallerio against a bare Qt
// Widgets program that shows one line of Japanese text. The two roads run interleaved
// (A B A B ...); each road's window is checked once by its title, so that a program that maps some
// other window cannot win. Medians and their ratio are printed, for the map and for the first
// paint: the pixel at the window's centre leaving the black of the empty screen, which is when
// the pupil sees the window's content.
//
// usage: startup_bench GALLERIO GALLERIO_TITLE BARE BARE_TITLE [RUNS]
// with DISPLAY set to an X server with a black root window and no other clients mapping windows.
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

struct Road {
    const char* program;
    std::string title;
    std::vector<double> mappedMs;
    std::vector<double> paintedMs;
};

struct Times {
    double mapped = -1;
    double painted = -1;
};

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
    if (mapped != XCB_NONE) {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(x, xcb_get_geometry(x, mapped), nullptr);
        xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
            x, xcb_translate_coordinates(x, mapped, root, 0, 0), nullptr);
        if (geometry && origin) {
            const auto cx = static_cast<int16_t>(origin->dst_x + geometry->width / 2);
            const auto cy = static_cast<int16_t>(origin->dst_y + geometry->height / 2);
            while (Clock::now() < limit) {
                if (screenPixel(x, root, cx, cy) != 0) {
                    times.painted =
                        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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
        usleep(1000 * 1000);
        const std::string title = windowTitle(x, mapped);
        if (title.size() < road.title.size() ||
            title.compare(title.size() - road.title.size(), road.title.size(), road.title) != 0) {
            std::fprintf(stderr, "%s mapped a window titled \"%s\", not \"%s\"\n", road.program,
                         title.c_str(), road.title.c_str());
            times.mapped = -1;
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
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s GALLERIO GALLERIO_TITLE BARE BARE_TITLE [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 5 ? std::atoi(argv[5]) : 10;
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    Road gallerio{argv[1], argv[2], {}, {}};
    Road bare{argv[3], argv[4], {}, {}};
    // One unmeasured, checked run of each fills the page cache and checks the windows.
    for (Road* road : {&gallerio, &bare}) {
        const Times times = runOnce(x, screen->root, *road, true);
        if (times.mapped < 0 || times.painted < 0)
            return 1;
    }
    for (int i = 0; i < runs; ++i) {
        for (Road* road : {&gallerio, &bare}) {
            const Times times = runOnce(x, screen->root, *road, false);
            if (times.mapped < 0 || times.painted < 0)
                return 1;
            road->mappedMs.push_back(times.mapped);
            road->paintedMs.push_back(times.painted);
        }
    }
    const double gm = median(gallerio.mappedMs), bm = median(bare.mappedMs);
    const double gp = median(gallerio.paintedMs), bp = median(bare.paintedMs);
    std::printf("start-up, medians of %d interleaved runs   mapped    painted\n", runs);
    std::printf("  Gallerio                            %8.1f ms %7.1f ms\n", gm, gp);
    std::printf("  bare window, Japanese line          %8.1f ms %7.1f ms\n", bm, bp);
    std::printf("  ratio                               %8.3f    %7.3f\n", gm / bm, gp / bp);
    xcb_disconnect(x);
    return 0;
}
