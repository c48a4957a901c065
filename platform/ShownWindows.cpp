// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ShownWindows.h"

#include <QByteArray>
#include <QFile>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <vector>

namespace platform
{

namespace
{

// Tells whether a process has a window on the X display and whether it still runs. For windows,
// processShowsWindow takes the shared connection, reads the list of windows from the root and
// compares the process number each one carries. Each request waits for its reply, which the asking
// function must free. processRuns needs no display: it asks the kernel by signal and by /proc.
xcb_atom_t atomOf(xcb_connection_t* c, const char* name)
{
    // The 1 asks for an existing atom only; a name nobody has registered gives XCB_ATOM_NONE.
    const auto cookie = xcb_intern_atom(c, 1, static_cast<uint16_t>(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// The 32-bit values of a window's property.
std::vector<uint32_t> cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                xcb_atom_t type)
{
    std::vector<uint32_t> out;
    // The length counts 32-bit units, so at most 4096 values come back.
    const auto cookie = xcb_get_property(c, 0, window, property, type, 0, 4096);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    // A missing property has format 0 and gives an empty list.
    if (reply && reply->format == 32) {
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // The length is in bytes: 12 bytes are 3 values.
        out.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return out;
}

bool isViewable(xcb_connection_t* c, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return viewable;
}

// One connection for the run, opened when first asked; null when there is no display.
xcb_connection_t* display()
{
    // Set once, so a failed attempt is also kept and not repeated.
    static xcb_connection_t* connection = [] {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return static_cast<xcb_connection_t*>(nullptr);
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even on failure, and that too must be released.
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return static_cast<xcb_connection_t*>(nullptr);
        }
        return c;
    }();
    return connection;
}

} // namespace

std::optional<bool> processShowsWindow(qint64 process)
{
    xcb_connection_t* c = display();
    // The connection can also break after it was opened.
    if (!c || xcb_connection_has_error(c))
        return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t pidAtom = atomOf(c, "_NET_WM_PID");
    const xcb_atom_t clientList = atomOf(c, "_NET_CLIENT_LIST");

    std::vector<uint32_t> windows = cardinals(c, root, clientList, XCB_ATOM_WINDOW);
    // An empty list counts as no window manager, so the root's children are searched and must be
    // viewable.
    const bool managed = !windows.empty();
    if (!managed) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            windows.assign(children, children + xcb_query_tree_children_length(tree));
        }
        free(tree);
    }
    for (const uint32_t window : windows) {
        const std::vector<uint32_t> pid = cardinals(c, window, pidAtom, XCB_ATOM_CARDINAL);
        if (pid.empty() || pid.front() != static_cast<uint32_t>(process))
            continue;
        // A window manager lists the windows it shows (and those minimised by the pupil).
        if (managed || isViewable(c, window))
            return true;
    }
    return false;
}

bool processRuns(qint64 process)
{
    // To kill, 0 and negative numbers mean process groups, not one process.
    if (process <= 0)
        return false;
    // Signal 0 only tests. Other errors, such as a lack of permission, mean that the process
    // exists.
    if (::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH)
        return false;
    // Where nothing reaps the orphans (a container without an init), an ended program stays a
    // zombie: state "Z" after the name in parentheses.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The name may itself contain ")", so the last one counts: in "42 (a) b) Z 1" it is at 8, and
    // the state is at 10.
    const qsizetype close = line.lastIndexOf(')');
    return !(close > 0 && line.mid(close + 2, 1) == "Z");
}

} // namespace platform
