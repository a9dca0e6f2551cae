#include "widgets/JpegImage.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// libjpeg reports a fatal error through error_exit, which must not return. We jump back to
// decodeInto(), whose frame holds no object with a destructor.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings would go to stderr; a picture that decodes with a warning is still shown.
void outputMessage(j_common_ptr) {}

// Pictures larger than this on either side are refused rather than allocated.
constexpr JDIMENSION MaxSide = 16384;

bool decodeInto(jpeg_decompress_struct* cinfo, ErrorManager* err, const unsigned char* data,
                unsigned long size, QImage* out) {
    if (setjmp(err->jump))
        return false;
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, data, size);
    jpeg_read_header(cinfo, TRUE);
    if (cinfo->image_width > MaxSide || cinfo->image_height > MaxSide) {
        std::snprintf(err->message, sizeof err->message, "picture too large (%ux%u)",
                      unsigned(cinfo->image_width), unsigned(cinfo->image_height));
        return false;
    }
    cinfo->out_color_space = JCS_RGB;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != 3) {
        std::snprintf(err->message, sizeof err->message, "unexpected colour layout");
        return false;
    }
    *out = QImage(int(cinfo->output_width), int(cinfo->output_height), QImage::Format_RGB888);
    if (out->isNull()) {
        std::snprintf(err->message, sizeof err->message, "out of memory");
        return false;
    }
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = out->scanLine(int(cinfo->output_scanline));
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

} // namespace

QImage JpegImage::decode(QByteArrayView data, QString* error) {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.output_message = outputMessage;

    QImage image;
    const bool ok = !data.isEmpty() &&
                    decodeInto(&cinfo, &err, reinterpret_cast<const unsigned char*>(data.data()),
                               static_cast<unsigned long>(data.size()), &image);
    jpeg_destroy_decompress(&cinfo);
    if (ok)
        return image;
    if (error)
        *error = data.isEmpty() ? QStringLiteral("no data") : QString::fromLocal8Bit(err.message);
    return {};
}
