// Exits 0 if the window icon is reachable in the program's resources as a
// 128 x 128 PNG; otherwise says what is wrong and exits 1.

#include <QFile>
#include <QtEndian>

#include <cstdio>

int main()
{
    QFile icon(QStringLiteral(":/icons/velmora-window.png"));
    if (!icon.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: not in the resources\n", qPrintable(icon.fileName()));
        return 1;
    }
    // PNG signature, then the IHDR chunk: length, type, width, height.
    const QByteArray head = icon.read(24);
    const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
    if (head.size() != 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR") {
        std::fprintf(stderr, "%s: not a PNG image\n", qPrintable(icon.fileName()));
        return 1;
    }
    const quint32 width = qFromBigEndian<quint32>(bytes + 16);
    const quint32 height = qFromBigEndian<quint32>(bytes + 20);
    if (width != 128 || height != 128) {
        std::fprintf(stderr, "%s: %ux%u, expected 128x128\n", qPrintable(icon.fileName()), width,
                     height);
        return 1;
    }
    return 0;
}
