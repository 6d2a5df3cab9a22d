#pragma once

#include <QColor>
#include <QRgb>

namespace rododez::kit::wla_colors {

// The kit's own fixed colours (ARGB).
inline constexpr QRgb kPrimaryGreen = 0xFF144B3C;
inline constexpr QRgb kDisabledButtonBackground = 0xFFC4D2CE;
// The border of a code cell that is not being typed into.
inline constexpr QRgb kInactiveCellBorder = 0xFFC4D2CE;
inline constexpr QRgb kDisabledButtonLabel = 0xFF859886;
inline constexpr QRgb kLightBorder = 0xFFE7EAF0;
inline constexpr QRgb kInputText = 0xFF343840;
inline constexpr QRgb kMenuSubtitle = 0xFF777B83;
inline constexpr QRgb kMenuDivider = 0xFFADB7CA;
inline constexpr QRgb kCodeFieldBackground = 0xFFEFF2F1;
// Alpha 0x14 with red 0x4B, green 0x3C, blue 0x26 / 0x11: not the primary green at low alpha.
inline constexpr QRgb kIconTextButtonPressed = 0x144B3C26;
inline constexpr QRgb kIconTextButtonHovered = 0x144B3C11;

inline QColor color(QRgb argb) { return QColor::fromRgba(argb); }

}  // namespace rododez::kit::wla_colors
