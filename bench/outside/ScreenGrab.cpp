/*
 * Reads a rectangle of the root window into an XImage and compares or copies its pixels. The
 * constructor clips the rectangle to the screen and tries to set up a shared memory segment; when
 * that fails, grab() fetches a new image each time instead. blank(), pixelsOf() and differsFrom()
 * work on the image the last grab() left, so a grab has to come first, and masks go on before
 * pixels are compared or kept.
 */
#include "ScreenGrab.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

Rect Rect::intersected(const Rect& o) const {
    const int left = std::max(x, o.x), top = std::max(y, o.y);
    // Right and bottom are exclusive: x 10, w 20 against x 25, w 20 gives left 25, right 30, width
    // 5. Rectangles that don't meet would give a negative size, which is cut to 0 and so counts as
    // empty.
    const int right = std::min(x + w, o.x + o.w), bottom = std::min(y + h, o.y + o.h);
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

std::string Rect::text() const {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%dx%d+%d+%d", w, h, x, y);
    return buffer;
}

std::optional<Rect> parseRect(const std::string& text) {
    Rect r;
    char end = 0;
    // The final %c catches trailing text: "1,2,3,4" converts four values, "1,2,3,4x" five, and is
    // refused.
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &r.x, &r.y, &r.w, &r.h, &end) != 4 || r.empty())
        return std::nullopt;
    return r;
}

namespace {

int shmErrors = 0;
// Stands in for Xlib's default handler, which would end the program on a failed attach.
int countError(Display*, XErrorEvent*) {
    ++shmErrors;
    return 0;
}

} // namespace

ScreenGrab::ScreenGrab(Display* display, Rect rect) : m_display(display), m_rect(rect) {
    const int screen = DefaultScreen(display);
    const Rect whole{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    // XGetImage fails with BadMatch on a rectangle that reaches outside the screen, so what is
    // kept is the part on it.
    m_rect = rect.intersected(whole);
    if (m_rect.empty() || !XShmQueryExtension(display))
        return;
    m_image = XShmCreateImage(display, DefaultVisual(display, screen),
                              unsigned(DefaultDepth(display, screen)), ZPixmap, nullptr, &m_segment,
                              unsigned(m_rect.w), unsigned(m_rect.h));
    if (!m_image)
        return;
    m_segment.shmid =
        shmget(IPC_PRIVATE, size_t(m_image->bytes_per_line) * size_t(m_rect.h), IPC_CREAT | 0600);
    if (m_segment.shmid < 0) {
        XDestroyImage(m_image);
        m_image = nullptr;
        return;
    }
    m_segment.shmaddr = m_image->data = static_cast<char*>(shmat(m_segment.shmid, nullptr, 0));
    m_segment.readOnly = False;
    // A server on another host (or in another IPC namespace) cannot attach: read by XGetImage.
    shmErrors = 0;
    XErrorHandler previous = XSetErrorHandler(countError);
    XShmAttach(display, &m_segment);
    // Errors arrive asynchronously: the round trip brings in a failed attach while countError is
    // still installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    shmctl(m_segment.shmid, IPC_RMID, nullptr); // freed once both sides let go
    if (shmErrors == 0) {
        m_shared = true;
        return;
    }
    shmdt(m_segment.shmaddr);
    // The pixels were in the segment, not on the heap; without this XDestroyImage would free that
    // address.
    m_image->data = nullptr;
    XDestroyImage(m_image);
    m_image = nullptr;
}

ScreenGrab::~ScreenGrab() {
    if (!m_image)
        return;
    if (m_shared) {
        // The server lets go first, and the sync makes sure it has done so before the memory is
        // unmapped here.
        XShmDetach(m_display, &m_segment);
        XSync(m_display, False);
        shmdt(m_segment.shmaddr);
        m_image->data = nullptr;
    }
    XDestroyImage(m_image);
}

bool ScreenGrab::grab() {
    if (m_rect.empty())
        return false;
    const Window root = DefaultRootWindow(m_display);
    if (m_shared)
        return XShmGetImage(m_display, root, m_image, m_rect.x, m_rect.y, AllPlanes);
    XImage* image = XGetImage(m_display, root, m_rect.x, m_rect.y, unsigned(m_rect.w),
                              unsigned(m_rect.h), AllPlanes, ZPixmap);
    if (!image)
        return false;
    if (m_image)
        XDestroyImage(m_image);
    // Without shared memory each grab owns a fresh image; the old one is kept until the new one
    // has arrived, so a failed read leaves the last grab in place.
    m_image = image;
    return true;
}

void ScreenGrab::blank(const std::vector<Rect>& masks) {
    if (!m_image)
        return;
    const int bytes = m_image->bits_per_pixel / 8;
    for (const Rect& mask : masks) {
        const Rect part = mask.intersected(m_rect);
        for (int y = part.y; y < part.y + part.h; ++y) {
            // Masks are in screen coordinates, the image starts at m_rect: with m_rect.x 100 and 4
            // bytes a pixel, a mask at x 110 starts 40 bytes into the row.
            char* row = m_image->data + size_t(y - m_rect.y) * size_t(m_image->bytes_per_line);
            std::memset(row + size_t(part.x - m_rect.x) * size_t(bytes), 0,
                        size_t(part.w) * size_t(bytes));
        }
    }
}

std::vector<uint8_t> ScreenGrab::pixelsOf(const Rect& wanted) const {
    const Rect part = wanted.intersected(m_rect);
    if (!m_image || part.empty())
        return {};
    const size_t bytes = size_t(m_image->bits_per_pixel / 8);
    const size_t rowBytes = size_t(part.w) * bytes;
    std::vector<uint8_t> out(rowBytes * size_t(part.h));
    for (int y = 0; y < part.h; ++y)
        std::memcpy(out.data() + size_t(y) * rowBytes,
                    m_image->data +
                        size_t(part.y - m_rect.y + y) * size_t(m_image->bytes_per_line) +
                        size_t(part.x - m_rect.x) * bytes,
                    rowBytes);
    return out;
}

bool ScreenGrab::differsFrom(const std::vector<uint8_t>& pixels) const {
    if (!m_image)
        return false;
    const size_t rowBytes = size_t(m_rect.w) * size_t(m_image->bits_per_pixel / 8);
    // Pixels of another size, such as an empty vector, count as different. Row by row below, since
    // image rows may end in padding that the packed pixels lack.
    if (pixels.size() != rowBytes * size_t(m_rect.h))
        return true;
    for (int y = 0; y < m_rect.h; ++y) {
        if (std::memcmp(pixels.data() + size_t(y) * rowBytes,
                        m_image->data + size_t(y) * size_t(m_image->bytes_per_line), rowBytes) != 0)
            return true;
    }
    return false;
}
