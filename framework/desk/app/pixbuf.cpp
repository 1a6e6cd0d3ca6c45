/*
 * Converts between tightly packed RGBA bytes and GdkPixbuf, copying the pixels in both directions
 * so that neither side depends on the other's memory. The size limit is applied on the way into a
 * pixbuf.
 */
#include "desk/app/pixbuf.hpp"

namespace desk {

bool image_size_allowed(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

glib::ObjectPtr<GdkPixbuf> pixbuf_from_rgba(const RgbaImage& image) {
    // The sides are checked first; the 64-bit product then gives the exact byte count, so 2 × 3
    // pixels need 24 bytes.
    if (!image_size_allowed(image.width, image.height) ||
        image.rgba.size() != std::uint64_t(image.width) * image.height * 4) {
        return {};
    }
    // `g_bytes_new` copies and the pixbuf takes its own reference, so ours can go right after.
    GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(image.width),
                                  int(image.height), int(image.width) * 4);
    g_bytes_unref(bytes);
    return glib::ObjectPtr<GdkPixbuf>::adopt(pixbuf);
}

RgbaImage rgba_from_pixbuf(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
    RgbaImage image{std::uint32_t(width), std::uint32_t(height), {}};
    image.rgba.reserve(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // Rows may end in padding, so a row starts at y × stride, not y × width × channels.
        const guchar* row = data + std::size_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            const guchar* pixel = row + std::size_t(x) * channels;
            image.rgba.push_back(char(pixel[0]));
            image.rgba.push_back(char(pixel[1]));
            image.rgba.push_back(char(pixel[2]));
            image.rgba.push_back(char(alpha && channels >= 4 ? pixel[3] : 255));
        }
    }
    return image;
}

}  // namespace desk
