/*
 * Turns encoded image bytes into bitmaps and back, and rescales bitmaps. decode() picks the PNG or
 * JPEG decoder from the leading bytes, never from a file name, and readFile() feeds it a whole
 * file. PNG and scaling go through cairo surfaces laid directly over a bitmap's memory, while JPEG
 * goes through libjpeg one row at a time. declaredSize() reads just the header, so the dimensions
 * can be had without decoding pixels. Input that cannot be handled gives nullopt or an empty
 * result.
 */
#include "platform/ui/ImageData.h"

#include <cairo.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace mac::ImageData {

namespace {

// The surface borrows the bitmap's pixels rather than copying them, so the bitmap must outlive it
// and drawing on the surface writes into the bitmap. Rows are taken as tightly packed, four bytes
// a pixel. The const_cast lets read-only sources use it too.
cairo_surface_t* surfaceOver(const Bitmap& b) {
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(b.data())), CAIRO_FORMAT_ARGB32, b.width(),
        b.height(), b.width() * 4);
}

// libjpeg reports errors by calling a function that must not return: it jumps back instead.
struct JpegError {
    // Must stay the first member: jpegFail gets a pointer to this manager and casts it to the
    // whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's stock handler, which would end the process. The jump target must be set
// before the first library call that can fail.
void jpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Asks libjpeg for RGB output and packs each row into opaque 32-bit pixels.
std::optional<Bitmap> decodeJPEG(const std::vector<uint8_t>& bytes) {
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    // Kept outside the jump's reach: a longjmp must not skip a destructor.
    Bitmap* out = new Bitmap();
    auto* row = new std::vector<JSAMPLE>();
    // Fatal libjpeg errors from the calls below land here. Both pointers were set before setjmp
    // and are not reassigned, so they still hold their values after the jump.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        delete out;
        delete row;
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    *out = Bitmap(int(info.output_width), int(info.output_height));
    // The output width is settled only once decompression has started, so the row cannot be sized
    // earlier.
    row->resize(size_t(info.output_width) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row->data()};
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        const int y = int(info.output_scanline);
        jpeg_read_scanlines(&info, rows, 1);
        uint32_t* target = out->data() + size_t(y) * size_t(out->width());
        const JSAMPLE* from = row->data();
        for (int x = 0; x < out->width(); ++x)
            target[x] =
                0xff000000u | uint32_t(from[x * 3]) << 16 | uint32_t(from[x * 3 + 1]) << 8 | from[x * 3 + 2];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    Bitmap result = std::move(*out);
    delete out;
    delete row;
    return result;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

struct ByteReader {
    const std::vector<uint8_t>* bytes;
    size_t offset = 0;
};

// Cairo wants exactly the requested length or an error, so a request running past the end fails
// whole instead of returning a short read. That is how a truncated PNG ends up as nullopt.
cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<ByteReader*>(closure);
    if (reader->offset + length > reader->bytes->size())
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes->data() + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

std::optional<Bitmap> decodePNG(const std::vector<uint8_t>& bytes) {
    ByteReader reader{&bytes};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readBytes, &reader);
    // Cairo reports failure through the surface's status, not a null pointer, and the error
    // surface is still released.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return std::nullopt;
    }
    Bitmap b(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
    cairo_surface_t* target = surfaceOver(b);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_surface(cr, s, 0, 0);
    // Replaces the target's pixels, alpha included, instead of blending over what the new bitmap
    // holds.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    cairo_surface_destroy(s);
    return b;
}

// The caller checks that at + count lies within the bytes; at most four fit the result.
uint32_t imageBigEndian(const std::vector<uint8_t>& bytes, size_t at, size_t count) {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value = value << 8 | bytes[at + i];
    return value;
}

}  // namespace

std::optional<PixelSize> declaredSize(const std::vector<uint8_t>& bytes) {
    static constexpr uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The signature takes 8 bytes, the chunk length 4 and the chunk name 4, so the width starts at
    // 16, the height at 20, and 24 bytes are needed.
    if (bytes.size() >= 24 && std::memcmp(bytes.data(), png, sizeof png) == 0 &&
        std::memcmp(bytes.data() + 12, "IHDR", 4) == 0)
        return PixelSize{imageBigEndian(bytes, 16, 4), imageBigEndian(bytes, 20, 4)};
    if (bytes.size() < 4 || bytes[0] != 0xff || bytes[1] != 0xd8)
        return std::nullopt;
    // The markers up to the frame header, which holds the height and the width.
    size_t at = 2;
    // Each step needs a marker and its two length bytes. The length counts itself but not the
    // marker: a segment at 2 with length 16 puts the next marker at 2 + 2 + 16 = 20. A frame
    // header there has its height at 25 and its width at 27, and needs 29 bytes in all.
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xff)
            return std::nullopt;
        const uint8_t marker = bytes[at + 1];
        // Extra 0xff bytes may pad a marker, so step one byte and look again.
        if (marker == 0xff) {
            ++at;
            continue;
        }
        // These markers stand alone, with no length to read or skip.
        if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
            at += 2;
            continue;
        }
        const size_t length = imageBigEndian(bytes, at + 2, 2);
        // The three excluded codes share the frame header range but introduce other segments.
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (at + 9 > bytes.size())
                return std::nullopt;
            return PixelSize{imageBigEndian(bytes, at + 7, 2), imageBigEndian(bytes, at + 5, 2)};
        }
        // Image end or scan data before a frame header means no size can be found; a length under
        // 2 could not cover its own field.
        if (marker == 0xd9 || marker == 0xda || length < 2)
            return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<Bitmap> decode(const std::vector<uint8_t>& bytes) {
    static constexpr uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() >= sizeof png && std::memcmp(bytes.data(), png, sizeof png) == 0)
        return decodePNG(bytes);
    if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
        return decodeJPEG(bytes);
    return std::nullopt;
}

std::optional<Bitmap> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return decode(bytes);
}

std::optional<std::vector<uint8_t>> readFileBytes(const std::string& path, uint64_t maxBytes) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return std::nullopt;
    // The file was opened at its end, so the position is its size. The limit is checked before the
    // buffer is allocated, and a file of exactly maxBytes is accepted.
    const std::streamoff size = file.tellg();
    if (size < 0 || uint64_t(size) > maxBytes)
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size))
        return std::nullopt;
    return bytes;
}

std::vector<uint8_t> encodePNG(const Bitmap& bitmap) {
    std::vector<uint8_t> out;
    if (bitmap.empty())
        return out;
    cairo_surface_t* s = surfaceOver(bitmap);
    if (cairo_surface_write_to_png_stream(s, appendBytes, &out) != CAIRO_STATUS_SUCCESS)
        out.clear();
    cairo_surface_destroy(s);
    return out;
}

std::vector<uint8_t> encodeJPEG(const Bitmap& bitmap, double quality) {
    if (bitmap.empty())
        return {};
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Built before setjmp, so a jump back does not skip its destructor.
    std::vector<JSAMPLE> row(size_t(bitmap.width()) * 3);
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(bitmap.width());
    info.image_height = JDIMENSION(bitmap.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Quality runs from 0 to 1 and is clamped, then rounded to libjpeg's percentage: 0.8 gives 80,
    // and 3 gives 100.
    jpeg_set_quality(&info, int(std::clamp(quality, 0.0, 1.0) * 100 + 0.5), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const uint32_t* source = bitmap.data() + size_t(info.next_scanline) * size_t(bitmap.width());
        for (int x = 0; x < bitmap.width(); ++x) {
            // The casts keep the low 8 bits, and alpha is dropped: 0x80402010 is written as 0x40,
            // 0x20, 0x10.
            row[size_t(x) * 3] = JSAMPLE(source[x] >> 16);
            row[size_t(x) * 3 + 1] = JSAMPLE(source[x] >> 8);
            row[size_t(x) * 3 + 2] = JSAMPLE(source[x]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // libjpeg allocated the buffer with malloc and leaves it to the caller, so it is copied out
    // and then freed.
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Bitmap scaled(const Bitmap& bitmap, int width, int height) {
    if (bitmap.empty() || width <= 0 || height <= 0)
        return {};
    Bitmap out(width, height);
    cairo_surface_t* source = surfaceOver(bitmap);
    cairo_surface_t* target = surfaceOver(out);
    cairo_t* cr = cairo_create(target);
    // The scale must come before the source is set, since cairo fixes a source to the transform in
    // force at that moment. Going from 100 by 50 to 50 by 50 scales by 0.5 and 1, so proportions
    // are not kept.
    cairo_scale(cr, double(width) / bitmap.width(), double(height) / bitmap.height());
    cairo_set_source_surface(cr, source, 0, 0);
    // Applies to the current source pattern, so it has to follow cairo_set_source_surface.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
    return out;
}

}  // namespace mac::ImageData
