#pragma once

// RGBA pixels to and from GdkPixbuf: the one place images cross into GTK (window icons, menu
// item icons, tray pictures, decoded image files).

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>

#include "desk/app/window.hpp"
#include "desk/glib/glib_ptr.hpp"

namespace desk {

// Larger sides are refused: images are for icons and menus, a small compressed file could
// otherwise unpack into gigabytes, and a page reads pixels as one JSON number per byte.
// 2048² × 4 bytes is 16 MiB.
inline constexpr std::uint32_t kMaxImageSide = 2048;

// Whether an image of that size is one the framework takes.
bool image_size_allowed(std::int64_t width, std::int64_t height);

// A pixbuf over a copy of the pixels; null when the size is not allowed or the bytes do not
// hold width × height × 4.
glib::ObjectPtr<GdkPixbuf> pixbuf_from_rgba(const RgbaImage& image);

// The pixels of a pixbuf (any layout gdk-pixbuf gives: 3 or 4 channels).
RgbaImage rgba_from_pixbuf(GdkPixbuf* pixbuf);

}  // namespace desk
