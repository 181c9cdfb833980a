// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemFonts.h"

// Qt's platform theme gives each class its desktop font already.
void UseSystemFonts() {}
