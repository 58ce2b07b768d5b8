/*
 * Voice-free display and speed rules: a bounds-checked table lookup, an overlay chosen by the
 * picture's remainder mod 6, and the speed tag text.
 */
#include "trainer/speech_output_rules.h"

#include <array>

int mouthPictureForViseme(int viseme)
{
    static constexpr std::array<int, 22> kPictures = {0, 11, 11, 11, 10, 11, 9, 2, 13, 9, 12,
                                                      11, 9, 3, 6, 7, 8, 5, 4, 7, 9, 1};
    return viseme >= 0 && viseme < static_cast<int>(kPictures.size()) ? kPictures[viseme] : 0;
}

std::optional<int> mouthOverlay(int picture)
{
    // Picture 8 gives 14 and picture 11 gives 15; negative pictures match neither, because % keeps
    // the sign.
    if (picture % 6 == 2)
        return 14;
    if (picture % 6 == 5)
        return 15;
    return std::nullopt;
}

QString speedTag(int sliderPosition)
{
    return QStringLiteral("\\Spd=%1\\").arg(sliderPosition * 10 + 156);
}
