// SPDX-License-Identifier: GPL-3.0-or-later
// The exit notice on a real X display: it must be on the screen when MATE returns, since the
// program goes on closing at once and never runs its message loop again.

#include "tests/shell/ShellWorld.h"

#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace shelltest
{
namespace
{

// Pixels of the first line's yellow inside the notice, read back from the X server.
int yellowPixelsOnScreen(const QWidget& notice)
{
    const QRect frame = notice.frameGeometry();
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    int yellow = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 80)
                ++yellow;
        }
    return yellow;
}

// The least of a window manager: it takes over map requests and grants each one delayMs later;
// configure requests pass unchanged.
class SlowWindowManager
{
public:
    explicit SlowWindowManager(int delayMs) : m_delay(delayMs)
    {
        m_thread = std::thread([this] { run(); });
        while (!m_ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SlowWindowManager()
    {
        m_stop = true;
        m_thread.join();
    }
    bool started() const { return m_started; }
    int mapped() const { return m_mapped; }

private:
    using Clock = std::chrono::steady_clock;

    void run()
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask));
        m_started = !xcb_connection_has_error(c) && !error;
        std::free(error);
        m_ready = true;
        std::vector<std::pair<Clock::time_point, xcb_window_t>> pending;
        while (m_started && !m_stop) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                const int type = event->response_type & 0x7F;
                if (type == XCB_MAP_REQUEST) {
                    auto* map = reinterpret_cast<xcb_map_request_event_t*>(event);
                    pending.emplace_back(Clock::now() + std::chrono::milliseconds(m_delay),
                                         map->window);
                } else if (type == XCB_CONFIGURE_REQUEST) {
                    configureAsAsked(c, *reinterpret_cast<xcb_configure_request_event_t*>(event));
                }
                std::free(event);
            }
            const Clock::time_point now = Clock::now();
            for (auto it = pending.begin(); it != pending.end();) {
                if (it->first <= now) {
                    xcb_map_window(c, it->second);
                    ++m_mapped;
                    it = pending.erase(it);
                } else {
                    ++it;
                }
            }
            xcb_flush(c);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        xcb_disconnect(c);
    }

    static void configureAsAsked(xcb_connection_t* c, const xcb_configure_request_event_t& e)
    {
        uint32_t values[7];
        int n = 0;
        auto put = [&](uint16_t bit, uint32_t value) {
            if (e.value_mask & bit)
                values[n++] = value;
        };
        put(XCB_CONFIG_WINDOW_X, uint32_t(int32_t(e.x)));
        put(XCB_CONFIG_WINDOW_Y, uint32_t(int32_t(e.y)));
        put(XCB_CONFIG_WINDOW_WIDTH, e.width);
        put(XCB_CONFIG_WINDOW_HEIGHT, e.height);
        put(XCB_CONFIG_WINDOW_BORDER_WIDTH, e.border_width);
        put(XCB_CONFIG_WINDOW_SIBLING, e.sibling);
        put(XCB_CONFIG_WINDOW_STACK_MODE, e.stack_mode);
        xcb_configure_window(c, e.window, e.value_mask, values);
    }

    int m_delay;
    std::thread m_thread;
    std::atomic<bool> m_ready{false}, m_started{false}, m_stop{false};
    std::atomic<int> m_mapped{0};
};

class ExitNoticeOnX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
    }

    void closeAndLook()
    {
        w.start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.F()));
        QElapsedTimer closing;
        closing.start();
        w.F().close(); // FormClose: the memo is saved, then MATE
        const qint64 ms = closing.elapsed();
        // Straight after the close, with no message handled since.
        EXPECT_GT(yellowPixelsOnScreen(*w.form2), 50) << "the notice is not painted";
        EXPECT_LT(ms, 1000) << "closing waits too long";
    }

    ShellWorld w;
};

TEST_F(ExitNoticeOnX, IsPaintedBeforeCloseGoesOnWithoutWindowManager)
{
    closeAndLook();
}

// A window manager under load answers a map request some time later; until then the notice is
// not on the screen and whatever is painted into it is lost.
TEST_F(ExitNoticeOnX, IsPaintedBeforeCloseGoesOnUnderASlowWindowManager)
{
    SlowWindowManager wm(150);
    ASSERT_TRUE(wm.started()) << "another window manager runs on this display";
    closeAndLook();
    EXPECT_GE(wm.mapped(), 2) << "the windows were mapped by the window manager";
}

} // namespace
} // namespace shelltest
