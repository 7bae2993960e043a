#include "shell/icon_image.hpp"

#include <QImage>
#include <QPixmap>

namespace shell {

QIcon icon_from_image(const Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() !=
          static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    return {};
  }
  // The QImage only borrows the buffer; the pixmap made from it holds its own copy.
  const QImage borrowed(image.rgba.data(), image.width, image.height, image.width * 4,
                        QImage::Format_RGBA8888);
  return QIcon(QPixmap::fromImage(borrowed));
}

} // namespace shell
