// Where the connector's pins stand, in twips inside the frame "BrocheDB9".
// The picture generator puts the pin circles under these marks.
#pragma once

#include <array>

struct TwipsPoint {
    int left;
    int top;
};

// Left and top of the red mark of pins 1 to 9.
inline constexpr std::array<TwipsPoint, 9> redMarkPlaces = {{{2070, 1080},
                                                             {2730, 1080},
                                                             {3330, 1080},
                                                             {3920, 1080},
                                                             {4480, 1080},
                                                             {2400, 1800},
                                                             {3000, 1800},
                                                             {3590, 1800},
                                                             {4160, 1800}}};
// Left and top of the green marks before start-up lays them over the red.
inline constexpr std::array<TwipsPoint, 9> greenMarkPlaces = {{{720, 240},
                                                               {1440, 240},
                                                               {2040, 240},
                                                               {2760, 240},
                                                               {3360, 240},
                                                               {4080, 240},
                                                               {4680, 240},
                                                               {5400, 240},
                                                               {6000, 240}}};
inline constexpr int markWidth = 495, markHeight = 615, markDiameter = 495;
// The picture's place in the frame; it is shown at 15 twips to the pixel.
inline constexpr TwipsPoint picturePlace = {240, 240};
inline constexpr int pictureWidthPx = 448, pictureHeightPx = 199, twipsPerPicturePixel = 15;
