#pragma once
// The pieces of the skin image that make up the content area and the page panels.

#include <QRect>
#include <QVector>

namespace content
{

inline constexpr int kSkinWidth = 444;
inline constexpr int kSkinHeight = 192;

struct SkinPiece {
    int number = 0;    // 1..12
    QRect destination; // on the drawing area of W by H
    QRect source;      // in the skin image
};

// Pieces 1..12 for a drawing area of W by H; pieces 1..10 are the background in that order,
// 11 and 12 the left and right banner.
QVector<SkinPiece> skinPieces(int W, int H);
SkinPiece skinPiece(int number, int W, int H);

} // namespace content
