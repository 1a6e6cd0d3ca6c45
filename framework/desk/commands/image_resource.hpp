#pragma once

// Images held by handle: raw RGBA pixels, turned into GdkPixbufs where GTK needs them.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <string>

#include "desk/app/invocation.hpp"
#include "desk/app/window.hpp"
#include "desk/commands/resource_table.hpp"
#include "desk/glib/glib_ptr.hpp"

namespace desk::commands {

// Larger sides are refused: images are for icons and menus, a small compressed file could
// otherwise unpack into gigabytes, and image.rgba answers one JSON number per byte.
// 2048² × 4 bytes is 16 MiB.
inline constexpr std::uint32_t kMaxImageSide = 2048;

class Image : public Resource {
  public:
    explicit Image(RgbaImage pixels) : pixels_(std::move(pixels)) {}
    const RgbaImage& pixels() const { return pixels_; }
    // A new pixbuf over a copy of the pixels.
    glib::ObjectPtr<GdkPixbuf> pixbuf() const;

  private:
    RgbaImage pixels_;
};

// The RGBA pixels of a pixbuf (any channel layout gdk-pixbuf gives: 3 or 4 channels).
RgbaImage rgba_of(GdkPixbuf* pixbuf);

// The image that an "icon" argument names: an image handle. Null when the argument is absent
// or JSON null.
Result<std::shared_ptr<Image>, std::string> optional_image_arg(const Invocation& call,
                                                               std::string_view key);

}  // namespace desk::commands
