// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemFonts.h"

#include <QApplication>
#include <QFont>

#include <windows.h>

#include <cstdlib>

namespace {

// Returns the font logical describes, its face as the system resolves it
// (a substitute such as "MS Shell Dlg" becomes the face it stands for, which
// Qt's font database may not know by the other name) and its size in
// points at the system's resolution.
QFont FromSystem(const LOGFONTW& logical) {
  QFont font = QApplication::font();
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  wchar_t face[LF_FACESIZE] = {};
  if (HFONT created = CreateFontIndirectW(&logical)) {
    if (screen) {
      HGDIOBJ before = SelectObject(screen, created);
      if (GetTextFaceW(screen, LF_FACESIZE, face) <= 0) face[0] = L'\0';
      SelectObject(screen, before);
    }
    DeleteObject(created);
  }
  if (screen) ReleaseDC(nullptr, screen);
  font.setFamily(QString::fromWCharArray(face[0] ? face : logical.lfFaceName));
  if (logical.lfHeight != 0) font.setPointSizeF(std::abs(logical.lfHeight) * 72.0 / (dpi > 0 ? dpi : 96));
  font.setWeight(logical.lfWeight >= FW_BOLD ? QFont::Bold : QFont::Normal);
  font.setItalic(logical.lfItalic != 0);
  return font;
}

}  // namespace

void UseSystemFonts() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return;
  QApplication::setFont(FromSystem(metrics.lfStatusFont), "QStatusBar");
  QApplication::setFont(FromSystem(metrics.lfMessageFont), "QMessageBox");
}
