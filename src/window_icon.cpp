#include "window_icon.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPixmap>

namespace {

constexpr int icon_sizes[] = {16, 32, 48, 64};

// The images are read as what they are, PNG: left to guess the format from the contents,
// Qt would first load all of its image plugins.
QIcon read_icon() {
    QIcon icon;
    for (int size : icon_sizes) {
        QImageReader reader(QStringLiteral(":/icons/ravo-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

// Knows its sizes from the start; everything else waits for the images.
class WindowIconEngine : public QIconEngine {
public:
    QIconEngine *clone() const override { return new WindowIconEngine; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int size : icon_sizes) sizes.append(QSize(size, size));
        return sizes;
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return read().actualSize(size, mode, state);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return read().pixmap(size, mode, state);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
        read().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

private:
    const QIcon &read() {
        if (icon_.isNull()) icon_ = read_icon();
        return icon_;
    }

    QIcon icon_;  // null until a picture is first asked for
};

}  // namespace

QIcon window_icon() { return QIcon(new WindowIconEngine); }
