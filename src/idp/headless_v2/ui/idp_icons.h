/*
 * Each function returns one complete SVG text built by QStringLiteral, so a call copies no
 * characters and allocates nothing. The drawings share a 24 by 24 view box, black strokes 2 units
 * wide and no width or height of their own, so the code that draws them sets size and colour. Keep
 * a new icon to the same grid and stroke, or it will look heavier or smaller beside the others.
 */
#pragma once
// Small line icons of the identity-provider pages, as SVG documents (tinted when drawn).

#include <QString>

namespace rododez::idp::icons {

// Three bars run from x 3 to 21 at y 6, 12 and 18. Straight strokes enclose no area, so no
// fill='none' is needed here.
inline QString menu() {
  return QStringLiteral(
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path d='M3 6h18M3 12h18M3 "
      "18h18' "
      "stroke='#000' stroke-width='2' stroke-linecap='round'/></svg>");
}
// The head bends at (4,12). SVG fills paths black by default, so without fill='none' the bent line
// would become a solid triangle.
inline QString back() {
  return QStringLiteral(
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path d='M20 12H5M11 5l-7 7 7 "
      "7' fill='none' "
      "stroke='#000' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/></svg>");
}
inline QString logout() {
  return QStringLiteral(
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path d='M10 4H5v16h5M15 8l4 "
      "4-4 4M19 12H9' "
      "fill='none' stroke='#000' stroke-width='2' stroke-linecap='round' "
      "stroke-linejoin='round'/></svg>");
}
inline QString person() {
  return QStringLiteral(
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><circle cx='12' cy='8' r='4' "
      "fill='none' "
      "stroke='#000' stroke-width='2'/><path d='M4 21c0-4 4-6 8-6s8 2 8 6' fill='none' "
      "stroke='#000' "
      "stroke-width='2'/></svg>");
}
// The body narrows downwards, from x 6 to 18 at the lid to x 7 to 17 at the bottom.
inline QString trash() {
  return QStringLiteral(
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path d='M4 7h16M9 7V4h6v3M6 "
      "7l1 13h10l1-13' "
      "fill='none' stroke='#000' stroke-width='2' stroke-linejoin='round'/></svg>");
}
inline QString close() {
  return QStringLiteral(
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path d='M6 6l12 12M18 6L6 18' "
      "stroke='#000' "
      "stroke-width='2' stroke-linecap='round'/></svg>");
}

inline QString eyeOpen() {
  return QStringLiteral(
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path d='M2 12s4-7 10-7 10 7 10 "
      "7-4 7-10 7S2 12 2 12z' "
      "fill='none' stroke='#000' stroke-width='2'/><circle cx='12' cy='12' r='3' fill='none' "
      "stroke='#000' "
      "stroke-width='2'/></svg>");
}
// The outline is the same path as in eyeOpen(), so swapping the two icons does not shift the eye;
// a slash from (4,4) to (20,20) replaces the pupil.
inline QString eyeClosed() {
  return QStringLiteral(
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path d='M2 12s4-7 10-7 10 7 10 "
      "7-4 7-10 7S2 12 2 12z' "
      "fill='none' stroke='#000' stroke-width='2'/><path d='M4 4l16 16' stroke='#000' "
      "stroke-width='2'/></svg>");
}
inline QString expand() {
  return QStringLiteral(
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path d='M6 9l6 6 6-6' "
      "fill='none' stroke='#000' "
      "stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/></svg>");
}
// The stroke goes from (5,12) down to (10,17) and up to (19,7).
inline QString check() {
  return QStringLiteral(
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path d='M5 12l5 5 9-10' "
      "fill='none' stroke='#000' "
      "stroke-width='2' stroke-linecap='round'/></svg>");
}

inline QString plus() {
  return QStringLiteral(
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path d='M12 5v14M5 12h14' "
      "stroke='#000' "
      "stroke-width='2' stroke-linecap='round'/></svg>");
}
inline QString edit() {
  return QStringLiteral(
      "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path d='M4 20h4L19 9l-4-4L4 "
      "16v4z' fill='none' "
      "stroke='#000' stroke-width='2' stroke-linejoin='round'/></svg>");
}

}  // namespace rododez::idp::icons
