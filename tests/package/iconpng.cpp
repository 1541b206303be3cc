// iconpng write|check FILE: the 32 x 32 PNG icon the package installs is the program's own window
// icon. "write" saves the icon the program draws to FILE; "check" fails unless FILE holds exactly
// the same pixels, so the packaged icon cannot drift from the drawing code.
//
// Exit status: 0 when written or equal, 1 when they differ or FILE cannot be read or written,
// 2 on a usage error.
#include "Pictures.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstring>

namespace {

constexpr QSize kIconSize { 32, 32 };

QImage programIcon()
{
    return windowIcon().pixmap(kIconSize).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The first pixel where the two differ, as text; empty when every pixel is the same.
QString firstDifference(const QImage& expected, const QImage& actual)
{
    if (expected.size() != actual.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb want = expected.pixel(x, y);
            const QRgb got = actual.pixel(x, y);
            // Fully transparent pixels are equal whatever colour they carry.
            if (want == got || (qAlpha(want) == 0 && qAlpha(got) == 0))
                continue;
            return QStringLiteral("pixel %1,%2 is #%3, expected #%4")
                .arg(x)
                .arg(y)
                .arg(got, 8, 16, QLatin1Char('0'))
                .arg(want, 8, 16, QLatin1Char('0'));
        }
    }
    return {};
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 3 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "check") != 0)) {
        std::fprintf(stderr, "usage: %s write|check FILE\n", argv[0]);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[2]);
    const QImage icon = programIcon();
    if (std::strcmp(argv[1], "write") == 0) {
        if (!icon.save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    QImage packaged;
    if (!packaged.load(file, "PNG")) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    const QString difference
        = firstDifference(icon, packaged.convertToFormat(QImage::Format_ARGB32));
    if (!difference.isEmpty()) {
        std::fprintf(
            stderr, "%s differs from the program's icon: %s\n", argv[2], qPrintable(difference));
        return 1;
    }
    std::printf("%s is the program's icon\n", argv[2]);
    return 0;
}
