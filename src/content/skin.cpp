/*
 * Gives each of the twelve skin pieces its rectangle on a W by H drawing area and its source
 * rectangle in the skin image; skinPieces lists them 1 to 12 in order.
 */
#include "content/skin.h"

namespace content
{

SkinPiece skinPiece(int number, int W, int H)
{
    switch (number) {
    case 1:
        return {1, QRect(0, 55, 150, 88), QRect(0, 55, 150, 88)};
    case 2:
        // Stretched pieces take their size from W and H: for W = 400 piece 2 covers 80 pixels,
        // drawn from 60 source pixels.
        return {2, QRect(148, 0, W - 320, 88), QRect(170, 0, 60, 88)};
    case 3:
        return {3, QRect(W - 163, H - 21, 167, 22), QRect(277, 170, 167, 22)};
    case 4:
        return {4, QRect(W - 163, 88, 167, H - 109), QRect(277, 130, 167, 22)};
    case 5:
        return {5, QRect(0, 88, 15, 15), QRect(0, 88, 15, 15)};
    case 6:
        return {6, QRect(0, H - 15, 15, 15), QRect(0, 177, 15, 15)};
    case 7:
        return {7, QRect(15, 88, W - 176, 15), QRect(15, 88, 263, 15)};
    case 8:
        return {8, QRect(15, H - 15, W - 176, 15), QRect(15, 88, 263, 15)};
    case 9:
        return {9, QRect(0, 103, 15, H - 118), QRect(0, 103, 15, 76)};
    case 10:
        return {10, QRect(15, 103, W - 176, H - 117), QRect(15, 103, 263, 78)};
    case 11:
        return {11, QRect(0, 0, 150, 88), QRect(0, 0, 150, 88)};
    case 12:
        return {12, QRect(W - 200, 0, 200, 88), QRect(240, 0, 200, 88)};
    default:
        // Any other number gives a piece numbered 0 with null rectangles.
        return {};
    }
}

QVector<SkinPiece> skinPieces(int W, int H)
{
    QVector<SkinPiece> out;
    for (int i = 1; i <= 12; ++i)
        out.push_back(skinPiece(i, W, H));
    return out;
}

} // namespace content
