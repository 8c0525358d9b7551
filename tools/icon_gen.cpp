// Build tool: renders the program icon from its SVG into the PNG sizes of the
// hicolor theme, an ICO and an ICNS file.
//
// usage: quiltpad_icon_gen ICON.svg OUT_DIR

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Returns a new reference that the caller must unref, or null after printing the reason. The
// aspect ratio is kept, so size is the bound for both sides.
GdkPixbuf* render(const char* svg, int size) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_size(svg, size, size, &error);
  if (pixbuf == nullptr) {
    std::cerr << "quiltpad_icon_gen: " << error->message << "\n";
    g_error_free(error);
  }
  return pixbuf;
}

// Gives an empty string if encoding fails. The length is passed along because PNG data contains
// zero bytes, and the buffer is copied before g_free releases it.
std::string png_bytes(GdkPixbuf* pixbuf) {
  gchar* buffer = nullptr;
  gsize size = 0;
  if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr) == FALSE) return {};
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

void put_be32(std::string& out, uint32_t v) {
  // Highest byte first, whatever the byte order of the host: 1000 becomes 00 00 03 E8.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: quiltpad_icon_gen ICON.svg OUT_DIR\n";
    return 2;
  }
  const std::string out = argv[2];
  // Each size is rendered from the SVG itself, not scaled from another bitmap, so small icons stay
  // sharp.
  for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
    GdkPixbuf* pixbuf = render(argv[1], size);
    if (pixbuf == nullptr) return 1;
    const std::string path = out + "/quiltpad-" + std::to_string(size) + ".png";
    const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr) != FALSE;
    // The ICO holds the 48 pixel image alone, and its result does not affect the exit status.
    if (size == 48 && saved) {
      (void)gdk_pixbuf_save(pixbuf, (out + "/quiltpad.ico").c_str(), "ico", nullptr, nullptr);
    }
    // Released before the check so that the failing path frees it too.
    g_object_unref(pixbuf);
    if (!saved) return 1;
  }
  // ICNS: "icns", total length, then PNG entries of 128, 256 and 512 pixels.
  std::string body;
  const std::pair<const char*, int> entries[] = {{"ic07", 128}, {"ic08", 256}, {"ic09", 512}};
  for (const auto& [type, size] : entries) {
    GdkPixbuf* pixbuf = render(argv[1], size);
    if (pixbuf == nullptr) return 1;
    const std::string png = png_bytes(pixbuf);
    g_object_unref(pixbuf);
    body += type;
    // An entry's length includes its own header of 4 type and 4 length bytes, so a PNG of 1000
    // bytes is stored as 1008.
    put_be32(body, static_cast<uint32_t>(png.size() + 8));
    body += png;
  }
  std::string icns = "icns";
  // The total also counts its 8 header bytes, so the body has to be complete first.
  put_be32(icns, static_cast<uint32_t>(body.size() + 8));
  icns += body;
  std::ofstream(out + "/quiltpad.icns", std::ios::binary) << icns;
  return 0;
}
