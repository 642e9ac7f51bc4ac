#pragma once

#include <QImage>

// Pixels that no encoder squeezes (xorshift noise, the same for every run):
// a save of it takes a while, and its PNG text spans several read blocks.
inline QImage image_bruit(int w, int h)
{
    QImage i(w, h, QImage::Format_RGB32);
    quint32 x = 2463534242u;
    for (int y = 0; y < h; ++y) {
        auto *ligne = reinterpret_cast<QRgb *>(i.scanLine(y));
        for (int c = 0; c < w; ++c) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            ligne[c] = 0xff000000u | (x & 0xffffffu);
        }
    }
    return i;
}
