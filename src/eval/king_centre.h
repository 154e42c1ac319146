#pragma once
// Centralisation of a king, read by the drawish endings and by king safety once
// the opponent's pieces are few. White's view; Black reads entry 63 - s.

inline constexpr int KingCentre[64] = {
    -24, -12, -12, -12, -12, -12, -12, -24,  //
    -12, 6,   6,   9,   9,   6,   6,   -12,  //
    -12, 6,   15,  15,  15,  15,  6,   -12,  //
    -12, 6,   15,  21,  21,  15,  6,   -12,  //
    -12, 6,   15,  21,  21,  15,  6,   -12,  //
    -12, 6,   15,  15,  15,  15,  6,   -12,  //
    -12, 6,   6,   9,   9,   6,   6,   -12,  //
    -24, -12, -12, -12, -12, -12, -12, -24,  //
};
