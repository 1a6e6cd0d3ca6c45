#pragma once

// Images held by handle: raw RGBA pixels, turned into GdkPixbufs (desk/app/pixbuf.hpp) where
// GTK needs them.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <string>

#include "desk/app/invocation.hpp"
#include "desk/app/pixbuf.hpp"
#include "desk/app/window.hpp"
#include "desk/commands/resource_table.hpp"
#include "desk/glib/glib_ptr.hpp"

namespace desk::commands {

class Image : public Resource {
  public:
    explicit Image(RgbaImage pixels) : pixels_(std::move(pixels)) {}
    const RgbaImage& pixels() const { return pixels_; }
    // A new pixbuf over a copy of the pixels.
    glib::ObjectPtr<GdkPixbuf> pixbuf() const { return pixbuf_from_rgba(pixels_); }

  private:
    RgbaImage pixels_;
};

// The image that an "icon" argument names: an image handle. Null when the argument is absent
// or JSON null.
Result<std::shared_ptr<Image>> optional_image_arg(const Invocation& call, std::string_view key);

}  // namespace desk::commands
