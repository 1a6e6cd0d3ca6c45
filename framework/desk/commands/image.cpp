// The image group: images made from encoded bytes, a file or raw RGBA pixels, held by handle.

#include <string_view>

#include "desk/commands/group_support.hpp"
#include "desk/commands/groups.hpp"
#include "desk/commands/image_resource.hpp"

namespace desk::commands {

namespace {

// Strict check made before decoding, because g_base64_decode skips characters it does not know
// instead of failing. "QUI=" passes: its "=" is the last of four characters. "Q===" fails at its
// first "=", which has two more characters after it, and "QQ=Q" fails because a letter follows
// padding. Empty text passes and decodes to no bytes.
bool is_base64_text(std::string_view text) {
    if (text.size() % 4 != 0) {
        return false;
    }
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            // Padding only at the end, at most two.
            if (i + 2 < text.size()) {
                return false;
            }
            ++padding;
        } else if (!alphabet || padding > 0) {
            return false;
        }
    }
    return padding <= 2;
}

// Bytes as a page sends them: an array of numbers 0..255, or a base64 string.
Result<std::string> bytes_arg(const Invocation& call, std::string_view key) {
    // Read in place: a large image is megabytes of numbers.
    DESK_TRY(value, call.arguments().find(key));
    // A null pointer here means that the key is absent; a value of the wrong type is refused
    // further down with its own message.
    if (!value) {
        return unexpected(call.arguments().error(key, "missing required key " + std::string(key)));
    }
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        if (!is_base64_text(text)) {
            return unexpected(call.arguments().error(key, "invalid base64 text"));
        }
        gsize length = 0;
        guchar* decoded = g_base64_decode(text.c_str(), &length);
        // The length is given explicitly, so zero bytes inside the data are kept. The decoded
        // buffer belongs to the caller and is freed once copied.
        std::string bytes(reinterpret_cast<const char*>(decoded), length);
        g_free(decoded);
        return bytes;
    }
    if (!value->is_array()) {
        return unexpected(
            call.arguments().error(key, "expected an array of bytes or a base64 string"));
    }
    std::string bytes;
    bytes.reserve(value->size());
    for (const auto& element : *value) {
        // 255 passes; 256, -1 and 1.5 do not. The first bad element ends the call, so no partial
        // data is returned.
        if (!element.is_number_unsigned() || element.get<std::uint64_t>() > 255) {
            return unexpected(call.arguments().error(key, "expected numbers from 0 to 255"));
        }
        bytes.push_back(static_cast<char>(element.get<std::uint64_t>()));
    }
    return bytes;
}

// The lower bound of 1 rules out images without pixels.
Result<std::uint32_t> side_arg(const Invocation& call, std::string_view key) {
    DESK_TRY(value, call.arguments().u64_in(key, 1, kMaxImageSide));
    return static_cast<std::uint32_t>(value);
}

// Moves the pixels into a shared image owned by the application's resource table. The page gets
// the handle, which it passes as "rid" to read the image again.
Json handle_of(const Invocation& call, RgbaImage pixels) {
    auto image = std::make_shared<Image>(std::move(pixels));
    return Json(resource_table(call.app()).add(image));
}

Answer image_new(const Invocation& call) {
    DESK_TRY(rgba, bytes_arg(call, "rgba"));
    DESK_TRY(width, side_arg(call, "width"));
    DESK_TRY(height, side_arg(call, "height"));
    // Four bytes per pixel, so a 2 × 3 image needs exactly 24. The product is formed in 64 bits,
    // not in the 32 bits of the sides.
    if (rgba.size() != std::uint64_t(width) * height * 4) {
        return unexpected(call.arguments().error(
            "rgba", "expected width × height × 4 bytes, got " + std::to_string(rgba.size())));
    }
    return handle_of(call, RgbaImage{width, height, std::move(rgba)});
}

// Checks the size of the decoded image before making the RGBA copy, for both bytes and files.
Result<RgbaImage> checked_pixels(GdkPixbuf* pixbuf, std::string_view what) {
    if (!image_size_allowed(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf))) {
        return fail(std::string(what) + ": image too large");
    }
    return rgba_from_pixbuf(pixbuf);
}

// Called once the loader knows the image's size, before it allocates the pixels: an oversized
// image is decoded at 1×1 instead, and refused afterwards.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    if (!image_size_allowed(width, height)) {
        *static_cast<bool*>(data) = true;
        gdk_pixbuf_loader_set_size(loader, 1, 1);
    }
}

// Feeds all bytes to the loader and closes it, since some faults come to light only at the close.
// The size callback runs during these calls and sets `oversized`, a local that must therefore stay
// in scope until the loader is closed.
Answer image_from_bytes(const Invocation& call) {
    DESK_TRY(bytes, bytes_arg(call, "bytes"));
    auto loader = glib::ObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    bool oversized = false;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &oversized);
    glib::ErrorPtr error;
    if (!gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                 bytes.size(), error.out()) ||
        !gdk_pixbuf_loader_close(loader.get(), error.out())) {
        // GdkPixbufLoader expects to be closed before it is released; this covers a failure that
        // set no error.
        if (!error) {
            gdk_pixbuf_loader_close(loader.get(), nullptr);
        }
        return fail("cannot decode the image: " +
                    (error ? error.message() : std::string("unknown format")));
    }
    // Must come before the pixbuf is checked: an oversized image was decoded at 1×1, which would
    // pass the size limit.
    if (oversized) {
        return fail(std::string("cannot decode the image: image too large"));
    }
    // The loader owns this pixbuf, so it is not freed here and must be used while the loader
    // lives.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf) {
        return fail(std::string("cannot decode the image: no image data"));
    }
    DESK_TRY(pixels, checked_pixels(pixbuf, "cannot decode the image"));
    return handle_of(call, std::move(pixels));
}

Answer image_from_path(const Invocation& call) {
    DESK_TRY(path, call.string_arg("path"));
    // Asks for the dimensions first, so an oversized file is refused before its pixels are
    // decoded. A file whose format is not recognised goes on to the load below, which supplies the
    // error message.
    int width = 0, height = 0;
    if (gdk_pixbuf_get_file_info(path.c_str(), &width, &height) &&
        !image_size_allowed(width, height)) {
        return fail("cannot read the image " + path + ": image too large");
    }
    glib::ErrorPtr error;
    auto pixbuf =
        glib::ObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(path.c_str(), error.out()));
    if (!pixbuf) {
        return fail("cannot read the image " + path + ": " + error.message());
    }
    DESK_TRY(pixels, checked_pixels(pixbuf.get(), "cannot read the image " + path));
    return handle_of(call, std::move(pixels));
}

Answer image_rgba(const Invocation& call) {
    DESK_TRY(image, resource_arg<Image>(call, "rid", "an image"));
    Json bytes = Json::array();
    // char may be signed, so without the cast a byte of 0xFF could reach the page as -1 instead of
    // 255. The array has four numbers per pixel, in the form "image.new" accepts.
    for (char byte : image->pixels().rgba) {
        bytes.push_back(static_cast<unsigned char>(byte));
    }
    return bytes;
}

Answer image_size(const Invocation& call) {
    DESK_TRY(image, resource_arg<Image>(call, "rid", "an image"));
    return Json{{"width", image->pixels().width}, {"height", image->pixels().height}};
}

}  // namespace

// The key is first read as an optional number, just to tell absence from presence. Absence is a
// success with a null pointer, so callers must test the pointer as well as the result; a handle
// that is present must name an image.
Result<std::shared_ptr<Image>> optional_image_arg(const Invocation& call, std::string_view key) {
    DESK_TRY(id, call.optional_u64_arg(key));
    if (!id) {
        return std::shared_ptr<Image>();
    }
    return resource_arg<Image>(call, key, "an image");
}

// The first three commands answer with a new handle; the last two take one.
void add_image_group(Registry& registry) {
    registry.add("image.new", answering(image_new));
    registry.add("image.from_bytes", answering(image_from_bytes));
    registry.add("image.from_path", answering(image_from_path));
    registry.add("image.rgba", answering(image_rgba));
    registry.add("image.size", answering(image_size));
}

}  // namespace desk::commands
