// Start-up to mapped window, measured from outside as whole processes: Gallerio against a bare Qt
// Widgets program that shows one line of Japanese text. The two roads run interleaved
// (A B A B ...); each run's window is checked once by its title, so that a program that maps some
// other window cannot win. Medians and their ratio are printed.
//
// usage: startup_bench GALLERIO GALLERIO_TITLE BARE BARE_TITLE [RUNS]
// with DISPLAY set to an X server without other clients mapping windows.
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
    std::vector<double> ms;
};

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

// Starts program, waits for its first top-level window to be mapped, ends it. Returns the time
// from before the fork to the map, in milliseconds, or a negative value on failure.
double runOnce(xcb_connection_t* x, Road& road, bool check)
{
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(road.program, road.program, static_cast<char*>(nullptr));
        _exit(127);
    }
    double ms = -1;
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
                ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                mapped = map->window;
            }
        }
        std::free(event);
    }
    if (check && mapped != XCB_NONE) {
        // Gallerio names its window at the end of its start-up steps, after the map.
        usleep(1000 * 1000);
        const std::string title = windowTitle(x, mapped);
        if (title.size() < road.title.size() ||
            title.compare(title.size() - road.title.size(), road.title.size(), road.title) != 0) {
            std::fprintf(stderr, "%s mapped a window titled \"%s\", not \"%s\"\n", road.program,
                         title.c_str(), road.title.c_str());
            ms = -1;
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
    return ms;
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

    Road gallerio{argv[1], argv[2], {}};
    Road bare{argv[3], argv[4], {}};
    // One unmeasured, checked run of each fills the page cache and checks the windows.
    for (Road* road : {&gallerio, &bare}) {
        if (runOnce(x, *road, true) < 0)
            return 1;
    }
    for (int i = 0; i < runs; ++i) {
        for (Road* road : {&gallerio, &bare}) {
            const double ms = runOnce(x, *road, false);
            if (ms < 0)
                return 1;
            road->ms.push_back(ms);
        }
    }
    const double g = median(gallerio.ms), b = median(bare.ms);
    std::printf("start-up to mapped window, medians of %d interleaved runs\n", runs);
    std::printf("  Gallerio                  %8.1f ms\n", g);
    std::printf("  bare window, Japanese line %7.1f ms\n", b);
    std::printf("  ratio                     %8.3f\n", g / b);
    xcb_disconnect(x);
    return 0;
}
