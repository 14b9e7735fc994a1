#pragma once
// The program's icon, which every window shows unless it sets its own: the app icon drawn by
// apps/web/scripts/make-brand.mjs (morvat-app-icon.svg), carried in the program as a Qt
// resource and rendered at the usual icon sizes.
#include <QIcon>
#include <string>

#include "core/result.hpp"

namespace morvat {

// The icon, or why it could not be made (missing resource, unreadable SVG).
Result<QIcon, std::string> load_app_icon();

}  // namespace morvat
